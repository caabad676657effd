// Text read-in over arbitrary bytes, through a window like a container entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "foundation/partial_stream.h"
#include "foundation/ref_ptr.h"
#include "foundation/whole_text_reader.h"

// Feeds arbitrary bytes to the text reader through a partial-stream window over the rest of the
// input. The first byte, taken as signed, gives the window's offset (-128 to 127), and the second,
// unsigned, is taken off the window's length. Stream errors end the run quietly, and a Failed
// encoding traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto base = kv::MakeRef<kv::TMemoryStream>();
    base->Load(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    int64_t offset = int8_t(data[0]), length = int64_t(size) - 2 - uint8_t(data[1]);
    try {
        auto window = kv::TRef<kv::TPartialStream>::Adopt(new kv::TPartialStream(base.get(), false, offset, length));
        kv::TTextReadResult r = kv::ReadTextStream(*window, 1252);
        if (r.encoding == kv::TTextEncoding::Failed) __builtin_trap();
    } catch (const kv::EStreamError&) {
    }
    return 0;
}
