// kvtool cat SHOW NAME: the bytes of one file of the show (inflated or deciphered) on
// standard output.

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "foundation/exceptions.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

int RunCat(const std::vector<std::string>& args) {
    if (args.size() != 2) throw UsageError("a show and a name are needed");
    auto show = OpenShowOrFail(args[0]);
    kv::TRef<kv::TStream> stream = show->Accessor()->OpenStream(args[1]);
    if (!stream) throw kv::EFileOpenError("Not in the show: " + args[1], ENOENT);
    std::vector<char> buf(1 << 16);
    for (;;) {
        int32_t got = stream->Read(buf.data(), int32_t(buf.size()));
        if (got <= 0) break;
        if (std::fwrite(buf.data(), 1, size_t(got), stdout) != size_t(got))
            throw kv::EFileWriteError("standard output", errno);
    }
    return kExitOk;
}

}  // namespace kvtool
