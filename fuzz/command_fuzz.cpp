// The command texts of run-a-program actions: the action parser, the splitter into
// commands, the refusal check and the division into program and arguments. Whatever the
// text, the check answers, and a command it lets pass holds no shell syntax and starts no
// listed program as its program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/action.h"
#include "viewer/command_split.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Examine(std::string_view command) {
    const bool refused = kv::IsProhibitedCommand(command);
    (void)kv::ReduceCommandWord(command);
    const kv::TCommandParts parts = kv::DivideCommand(command);
    const std::vector<std::string> argv = kv::CommandArguments(command);
    Check(argv.empty() == parts.program.empty());
    if (refused) return;
    for (std::string_view syntax : {";", "&&", "||", "|", "`", "$(", "<", ">"})
        Check(command.find(syntax) == std::string_view::npos);
    if (!argv.empty()) {
        const std::string word = kv::ReduceCommandWord(argv[0]);
        for (std::string_view listed : kv::ProhibitedCommandWords()) Check(word != listed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kv::TKvlActionInfo action = kv::ParseActionText(text);
    for (const std::string& command : kv::SplitCommands(action.Text)) Examine(command);
    for (const std::string& command : kv::SplitCommands(text)) Examine(command);
    Examine(text);
    return 0;
}
