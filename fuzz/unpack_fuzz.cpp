// The show container reader on hostile bytes: the unpacker, every entry it lists, and the
// locator with its project. Nothing may crash, hang or take unbounded memory.
//
// Input: the first byte chooses the form.
//   bit 0 clear: the rest is the whole file.
//   bit 0 set:   the next byte is the length of a body, then the body, then a directory
//                text that is deflated here (so that the fuzzer reaches the directory
//                checks); bit 1 chooses the long form, bit 2 puts 64 bytes before the
//                container (a moved container).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ini.h"
#include "foundation/exceptions.h"
#include "package/kvl_unpack.h"
#include "package/show_locator.h"
#include "package/zstreams.h"

namespace {

std::string Int64Bytes(int64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[size_t(i)] = char(uint64_t(v) >> (8 * i));
    return s;
}

std::string FileBytes(const uint8_t* data, size_t size) {
    const uint8_t form = data[0];
    if (!(form & 1)) return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t body_len = size > 1 ? std::min<size_t>(data[1], size - 2) : 0;
    const char* p = reinterpret_cast<const char*>(data) + 2;
    std::string body(p, body_len);
    std::string text(p + body_len, size > 2 + body_len ? size - 2 - body_len : 0);
    std::string out = (form & 4) ? std::string(64, 'p') : std::string();
    const int64_t start = int64_t(out.size());
    out += body;
    out += kv::DeflateBuffer(text.data(), text.size(), -15);
    out += Int64Bytes(int64_t(body.size()));
    out += ".dne";
    if (form & 2) out += Int64Bytes(int64_t(out.size()) - start);
    return out;
}

void ReadToEnd(kv::TStream& s) {
    char buf[65536];
    while (s.Read(buf, sizeof(buf)) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string bytes = FileBytes(data, size);
    int fd = ::memfd_create("kvshow", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    auto unpack = kv::MakeRef<kv::TKvlUnpack>(path);
    if (unpack->IsOpen()) {
        for (const kv::TEntryInfo& e : unpack->Entries()) {
            if (e.position < 0 || e.size < 0 || e.position + e.size > int64_t(bytes.size())) __builtin_trap();
            try {
                auto stream = unpack->OpenEntry(e);
                ReadToEnd(*stream);
            } catch (const kv::Exception&) {
                // A damaged entry fails on its own; the container stays usable.
            }
        }
        std::string error;
        if (auto show = kv::TKvlShowLocator::OpenContainer(path, error)) {
            if (show->Project()) (void)show->Project()->ReadText("Main", "KvlVersion", "");
            for (const char* name : {"a", "b", "Project.kvl"}) {
                try {
                    if (auto s = show->Accessor()->OpenStream(name)) ReadToEnd(*s);
                } catch (const kv::Exception&) {
                }
            }
        }
    } else if (unpack->ErrorText() != "" && unpack->ErrorText() != kv::kErrShowDamaged &&
               unpack->ErrorText() != kv::kErrShowModified && unpack->ErrorText() != kv::kErrShowNotFound) {
        __builtin_trap();
    }
    ::close(fd);
    return 0;
}
