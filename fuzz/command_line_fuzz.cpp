// Any command line must split and parse without a crash, and lookups must stay exact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/command_line.h"
#include "foundation/ref_ptr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto store = kv::MakeRef<kv::TCommandsStorage>();
    std::vector<std::string> tokens;
    kv::ParseCommandLine(text, tokens, *store);
    for (const auto& t : tokens) {
        if (t.empty() || t[0] != '-') continue;
        if (!store->HasSwitch(t.substr(1))) __builtin_trap();
    }
    (void)kv::StartPosition(*store);
    return 0;
}
