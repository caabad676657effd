/*
 * Builds the test inputs byte by byte. Put16 and Put32 feed MakeBmp and MakeGif, which turn a
 * layout struct into a file, so a test can set any header field to any value, including
 * inconsistent ones. MakeGif takes each frame's indices through interlace reordering, then
 * LzwEncode (which packs codes with BitPacker), then PutSubBlocks, in that order. LogCapture
 * replaces the current log for its lifetime and gathers lines under a mutex. MakePattern and
 * MakeSmooth make source pictures, and BlockAverage and DifferentPixels give the expected results
 * and the comparison for the tests.
 */
#pragma once
// Picture files made in code for the image tests: BMP and GIF writers that can produce
// every variant (and every kind of damage) the readers must handle, a read-only stream
// over bytes, and a log capture.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/memory_stream.h"
#include "image/bitmap.h"
#include "image/image_loader.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// The vector is moved into the shared const buffer, not copied.
inline kv::TImageBytes Share(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

// Little-endian, low byte first: Put16(0x1234) appends 0x34 then 0x12. Put32 works the same way
// over four bytes.
inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A memory stream holding the bytes, at position 0.
inline kv::TRef<kv::TMemoryStream> MemoryStream(const Bytes& data) {
    auto s = kv::MakeRef<kv::TMemoryStream>();
    s->WriteExact(data.data(), int64_t(data.size()));
    // Writing leaves the position after the data, so rewinding lets a reader start at the first
    // byte.
    s->SetPosition(0);
    return s;
}

// BMP files of any shape. pixels holds the stored rows exactly as they go in the file.
struct BmpLayout {
    int32_t width = 0;
    // Written through uint32_t, so -4 goes into the file as 0xFFFFFFFC.
    int32_t height = 0;  // negative: top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    // 12 selects the short header with 16-bit sizes and 3-byte palette entries. Any other value
    // writes the 40-byte fields and pads up to this size.
    uint32_t header_size = 40;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    uint32_t colors_used = 0;       // 0: the palette's length
    std::vector<uint32_t> masks;    // written after a 40-byte header, or inside a larger one
    Bytes pixels;
    // A non-negative value is written as the pixel offset exactly as given, even when it does not
    // match where the pixels really start.
    int64_t bits_offset = -1;  // -1: right after the palette
};

inline Bytes MakeBmp(const BmpLayout& s) {
    Bytes info;
    if (s.header_size == 12) {
        Put32(info, 12);
        Put16(info, uint32_t(s.width));
        Put16(info, uint32_t(s.height));
        Put16(info, 1);
        Put16(info, s.bits);
    } else {
        Put32(info, s.header_size);
        Put32(info, uint32_t(s.width));
        Put32(info, uint32_t(s.height));
        Put16(info, 1);
        Put16(info, s.bits);
        Put32(info, s.compression);
        // The image size field is the byte count of pixels as given, not a value computed from
        // width and bits.
        Put32(info, uint32_t(s.pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        // With colors_used 0 the palette's entry count is written.
        Put32(info, s.colors_used ? s.colors_used : uint32_t(s.palette.size()));
        Put32(info, 0);
        if (s.header_size > 40) {
            // Four mask slots, zero where masks is short; then zero padding, e.g. header_size 108:
            // 40 + 16 bytes, then 52 zeros.
            for (size_t i = 0; i < 4; ++i) Put32(info, i < s.masks.size() ? s.masks[i] : 0);
            info.resize(s.header_size, 0);
        } else {
            // After a 40-byte header the masks follow it inside info, so the default offset counts
            // them.
            for (uint32_t m : s.masks) Put32(info, m);
        }
    }
    for (uint32_t c : s.palette) {
        // Palette entries go blue, green, red (low byte first from 0x00RRGGBB), plus a reserved
        // zero unless the header is the 12-byte one.
        info.push_back(uint8_t(c));
        info.push_back(uint8_t(c >> 8));
        info.push_back(uint8_t(c >> 16));
        if (s.header_size != 12) info.push_back(0);
    }
    // Default offset: 14-byte file header plus info, e.g. 40-byte header with 2 palette entries
    // gives 14 + 40 + 8 = 62.
    const uint32_t offset = s.bits_offset >= 0 ? uint32_t(s.bits_offset) : uint32_t(14 + info.size());
    Bytes out = {'B', 'M'};
    // The size field ignores bits_offset, so a moved offset leaves it unchanged.
    Put32(out, uint32_t(14 + info.size() + s.pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// GIF files: a real LZW encoder (growing code width, table-full clear codes), frames with
// graphic control blocks, local palettes, interlacing.
struct GifFrameLayout {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;   // width x height, in display order
    std::vector<uint32_t> palette;  // local palette (0x00RRGGBB), empty: the global one
    // -1 clears the transparency flag, and the index byte is then written as 0.
    int transparent = -1;
    int disposal = 0;
    int delay_cs = 0;
    bool interlaced = false;
    int min_code_size = 0;  // 0: from the palette size
    bool graphic_control = true;
    // Damage: stop the code stream after this many bytes (-1: complete).
    int truncate_data = -1;
    Bytes raw_codes;  // when not empty, written instead of encoding `indices`
};

struct GifLayout {
    int width = 0, height = 0;
    std::vector<uint32_t> palette;
    int loop_count = -1;  // -1: no application block
    std::vector<GifFrameLayout> frames;
    // False leaves out the 0x3B byte that ends the file.
    bool trailer = true;
};

inline GifFrameLayout Frame(int left, int top, int w, int h, std::vector<uint8_t> indices) {
    GifFrameLayout f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices = std::move(indices);
    return f;
}

inline GifLayout Gif(int w, int h, std::vector<uint32_t> palette, std::vector<GifFrameLayout> frames, int loop_count = -1) {
    GifLayout s;
    s.width = w;
    s.height = h;
    s.palette = std::move(palette);
    s.frames = std::move(frames);
    s.loop_count = loop_count;
    return s;
}

// Smallest bit count, at least 1, whose power of two holds the entries: 5 gives 3, while 0 or 1
// gives 1.
inline int PaletteBits(size_t entries) {
    int bits = 1;
    while ((size_t(1) << bits) < entries) ++bits;
    return bits;
}

// Codes are packed low bit first. Put(5, 3) then Put(1, 3) leaves 6 bits holding 13, which Flush
// writes as one byte.
class BitPacker {
public:
    void Put(unsigned code, int width) {
        acc_ |= uint64_t(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out.push_back(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    void Flush() {
        // A final partial byte keeps zeros in its unused high bits.
        if (bits_ > 0) out.push_back(uint8_t(acc_));
        acc_ = 0;
        bits_ = 0;
    }
    Bytes out;

private:
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// The dictionary maps (prefix code, next index) to a new code, and values below clear are literal
// indices. With min_size 2, clear is 4, end is 5, the first new code is 6 and the starting width
// is 3. Empty input gives only clear then end.
inline Bytes LzwEncode(const std::vector<uint8_t>& pixels, int min_size) {
    BitPacker p;
    const unsigned clear = 1u << min_size, eoi = clear + 1;
    unsigned next = clear + 2;
    int width = min_size + 1;
    std::map<std::pair<unsigned, unsigned>, unsigned> dict;
    p.Put(clear, width);
    if (!pixels.empty()) {
        unsigned prefix = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            const unsigned c = pixels[i];
            auto it = dict.find({prefix, c});
            if (it != dict.end()) {
                prefix = it->second;
                continue;
            }
            p.Put(prefix, width);
            if (next < 4096) {
                dict[{prefix, c}] = next++;
                // The width grows once next passes 2^width. At width 3, assigning code 8 makes
                // next 9, which exceeds 8, so later codes use 4 bits. The cap is 12.
                if (next > (1u << width) && width < 12) ++width;
            } else {
                // At 4096 codes a clear code goes out at the current width and the table restarts.
                // The pending pair is not added.
                p.Put(clear, width);
                dict.clear();
                next = clear + 2;
                width = min_size + 1;
            }
            prefix = c;
        }
        // The last prefix has not been written yet, so it goes out before the end code.
        p.Put(prefix, width);
    }
    p.Put(eoi, width);
    p.Flush();
    return p.out;
}

inline void PutPalette(Bytes& out, const std::vector<uint32_t>& pal) {
    // The table is rounded up to a power of two, at least 2. Three colours write 4 entries, the
    // last one zero.
    const size_t entries = size_t(2) << (PaletteBits(pal.size()) - 1);
    for (size_t i = 0; i < entries; ++i) {
        uint32_t c = i < pal.size() ? pal[i] : 0;
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
}

// Blocks of at most 255 bytes, each with its length first, then a zero-length block. For example,
// 300 bytes become 255, then 45, then 0.
inline void PutSubBlocks(Bytes& out, const Bytes& data) {
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + n));
    }
    out.push_back(0);
}

inline Bytes MakeGif(const GifLayout& s) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, uint32_t(s.width));
    Put16(out, uint32_t(s.height));
    if (!s.palette.empty()) {
        // 0x80 flags the global palette. The low bits hold the palette bits minus one.
        out.push_back(uint8_t(0x80 | (PaletteBits(s.palette.size()) - 1)));
    } else {
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    if (!s.palette.empty()) PutPalette(out, s.palette);
    if (s.loop_count >= 0) {
        out.insert(out.end(), {0x21, 0xFF, 11});
        for (char c : std::string("NETSCAPE2.0")) out.push_back(uint8_t(c));
        // Loop-count sub-block: length 3, id 1, then the count in little-endian order.
        out.insert(out.end(), {3, 1});
        Put16(out, uint32_t(s.loop_count));
        out.push_back(0);
    }
    for (const auto& f : s.frames) {
        if (f.graphic_control) {
            out.insert(out.end(), {0x21, 0xF9, 4});
            // Disposal sits from bit 2 up, and bit 0 flags transparency.
            out.push_back(uint8_t((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
            Put16(out, uint32_t(f.delay_cs));
            out.push_back(uint8_t(f.transparent >= 0 ? f.transparent : 0));
            out.push_back(0);
        }
        out.push_back(0x2C);
        Put16(out, uint32_t(f.left));
        Put16(out, uint32_t(f.top));
        Put16(out, uint32_t(f.width));
        Put16(out, uint32_t(f.height));
        uint8_t flags = f.interlaced ? 0x40 : 0;
        if (!f.palette.empty()) flags |= uint8_t(0x80 | (PaletteBits(f.palette.size()) - 1));
        out.push_back(flags);
        if (!f.palette.empty()) PutPalette(out, f.palette);
        const auto& pal = f.palette.empty() ? s.palette : f.palette;
        // Without a local palette the global one sets the code size, never below 2.
        const int min_size = f.min_code_size ? f.min_code_size : std::max(2, PaletteBits(pal.size()));
        out.push_back(uint8_t(min_size));
        std::vector<uint8_t> order = f.indices;
        if (f.interlaced) {
            order.clear();
            // Passes take rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, .... A
            // height of 5 gives the order 0, 4, 2, 1, 3.
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass])
                    order.insert(order.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
        }
        Bytes codes = f.raw_codes.empty() ? LzwEncode(order, min_size) : f.raw_codes;
        if (f.truncate_data >= 0) {
            codes.resize(std::min(codes.size(), size_t(f.truncate_data)));
            PutSubBlocks(out, codes);
            // Returning here skips any later frames and the trailer.
            out.pop_back();  // no terminator either: the file simply ends
            return out;
        }
        PutSubBlocks(out, codes);
    }
    if (s.trailer) out.push_back(0x3B);
    return out;
}

// Collects log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        auto* log = new kv::TLog();
        // The callback captures this, and lines may arrive from several threads at once, so every
        // access takes lock_.
        log->SetOutput([this](const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
        });
        kv::SetCurrentLog(log);
    }
    // Resets the current log, so the captured log is in effect only while this object lives.
    ~LogCapture() { kv::SetCurrentLog(nullptr); }
    // Matches a substring of any captured line.
    bool Contains(const std::string& text) {
        std::lock_guard guard(lock_);
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// A picture with distinct colours everywhere: red runs along x, green along y, blue mixes.
inline kv::TRef<kv::TDirectBitmap> MakePattern(int w, int h, const kv::TCommonPixelFormat& format, bool with_alpha = false) {
    auto b = kv::MakeRef<kv::TDirectBitmap>(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blue is (x*7 + y*3) & 255, and green and red spread y and x over 0 to 255. The max
            // with 1 keeps a 1-pixel side from dividing by zero. Alpha is ((x+y)*37) & 255, e.g.
            // x+y = 7 gives 3.
            kv::TBgra8 p{uint8_t((x * 7 + y * 3) & 255), uint8_t(y * 255 / std::max(h - 1, 1)),
                         uint8_t(x * 255 / std::max(w - 1, 1)), uint8_t(with_alpha ? (x + y) * 37 & 255 : 255)};
            b->SetPixel(x, y, p);
        }
    return b;
}

// A smooth picture that JPEG keeps close to the original.
inline kv::TRef<kv::TDirectBitmap> MakeSmooth(int w, int h) {
    auto b = kv::MakeRef<kv::TDirectBitmap>(w, h, kv::PfR8G8B8());
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b->Row(y);
        for (int x = 0; x < w; ++x) {
            // Because y < h and x < w, the channels stay within 64 to 191, 32 to 191 and 40 to
            // 209.
            row[x * 3 + 0] = uint8_t(64 + 128 * y / h);
            row[x * 3 + 1] = uint8_t(32 + 160 * (x + y) / (w + h));
            row[x * 3 + 2] = uint8_t(40 + 170 * x / w);
        }
    }
    return b;
}

// What a reduced read gives: each pixel the rounded average of the 2^level square it
// stands for (the partial squares at the right and bottom edges averaging what they
// hold), byte channel by byte channel.
inline kv::TRef<kv::TDirectBitmap> BlockAverage(const kv::TBitmap& full, int level) {
    const int block = 1 << level, bpp = full.Format().BytesPerPixel();
    auto out = kv::MakeRef<kv::TDirectBitmap>(kv::MipLevelSize(full.Width(), level),
                                              kv::MipLevelSize(full.Height(), level), full.Format());
    for (int oy = 0; oy < out->Height(); ++oy)
        for (int ox = 0; ox < out->Width(); ++ox)
            for (int c = 0; c < bpp; ++c) {
                int sum = 0, n = 0;
                for (int y = oy * block; y < std::min(full.Height(), (oy + 1) * block); ++y)
                    for (int x = ox * block; x < std::min(full.Width(), (ox + 1) * block); ++x, ++n)
                        sum += full.Row(y)[x * bpp + c];
                // The average is rounded to nearest. A 2x2 block of 10, 11, 11, 11 gives (43 + 2)
                // / 4 = 11. Edge blocks divide by the pixels they hold, n.
                out->Row(oy)[ox * bpp + c] = uint8_t((sum + n / 2) / n);
            }
    return out;
}

// Pixels where two bitmaps of the same size and layout differ.
inline int DifferentPixels(const kv::TBitmap& a, const kv::TBitmap& b) {
    // -1 marks bitmaps that cannot be compared, so it is never confused with zero differences.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format().BytesPerPixel() != b.Format().BytesPerPixel())
        return -1;
    const int bpp = a.Format().BytesPerPixel();
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) n += std::memcmp(a.Row(y) + x * bpp, b.Row(y) + x * bpp, size_t(bpp)) != 0;
    return n;
}

}  // namespace kvtest
