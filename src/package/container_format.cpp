/*
 * Checks the container trailer's numbers without overflow and escapes entry names for directory
 * sections. ReadContainerTrailer tries the short form first, then the long form, reads D from the
 * 8 bytes just before the marker, and fills the caller's record only when every range holds;
 * EntryRangeValid and AddNoOverflow do the same bounds check for single entries.
 */
#include "package/container_format.h"

#include <cstring>

namespace kv {

bool AddNoOverflow(int64_t a, int64_t b, int64_t& sum) { return !__builtin_add_overflow(a, b, &sum); }

bool EntryRangeValid(int64_t position, int64_t size, int64_t file_size) {
    int64_t end;
    // An empty entry at the very end passes: position 10, size 0 and file size 10 give end 10.
    return position >= 0 && size >= 0 && AddNoOverflow(position, size, end) && end <= file_size;
}

std::string EscapeEntryName(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '[') {
            out += '<';
        } else if (c == ']') {
            out += '>';
        } else if (c < 32) {
            out += '#';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

bool MarkerAt(TStream& file, int64_t position) {
    char buf[4];
    file.SetPosition(position);
    if (file.Read(buf, 4) != 4) return false;
    return std::memcmp(buf, kContainerMarker, 4) == 0;
}

}  // namespace

TTrailerResult ReadContainerTrailer(TStream& file, TContainerTrailer& out) {
    TContainerTrailer t;
    t.file_size = file.GetSize();
    // Twelve bytes is the smallest short form: D and the marker with nothing before them.
    if (t.file_size < 12) return TTrailerResult::kNoMarker;
    // In a 1000-byte file the short form has its marker at 996, so T is 1000 and D is read at 988.
    if (MarkerAt(file, t.file_size - 4)) {
        t.trailer_end = t.file_size;
        t.start = 0;
    } else if (t.file_size >= 20 && MarkerAt(file, t.file_size - 12)) {
        t.long_form = true;
        t.trailer_end = t.file_size - 8;
        file.SetPosition(t.trailer_end);
        int64_t length = file.ReadInt64();
        // S = T - L must not overflow and must lie inside the file.
        if (__builtin_sub_overflow(t.trailer_end, length, &t.start)) return TTrailerResult::kDamaged;
    } else {
        return TTrailerResult::kNoMarker;
    }
    t.directory_end = t.trailer_end - 12;
    file.SetPosition(t.directory_end);
    int64_t offset = file.ReadInt64();
    // A start below zero (L larger than T) or beyond the directory end is refused here, since S +
    // D could then not lie at or below T - 12.
    if (t.start < 0 || offset < 0 || !AddNoOverflow(t.start, offset, t.directory_pos) ||
        t.directory_pos > t.directory_end)
        return TTrailerResult::kDamaged;
    out = t;
    return TTrailerResult::kOk;
}

}  // namespace kv
