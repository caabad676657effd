/*
 * Reads and writes the ".vxgfx" container. Open parses the key/value header at once and records
 * where the compressed BMP begins; ProduceLevel inflates and decodes that BMP only when level 0 is
 * first asked for. The store keeps the input bytes until then and releases them once level 0 is
 * made or the store is disposed. EncodeVxgfx writes the header keys Open requires, followed by the
 * zlib data, and DecodeVxgfx is the loader's entry point.
 */
#include "image/vxgfx_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "image/bmp_codec.h"
#include "image/byte_reader.h"

namespace kv {

namespace {

bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // OR-ing 0x20 maps ASCII capitals onto small letters, so "WIDTH" matches "Width".
               return (x | 0x20) == (y | 0x20);
           });
}

// A plain decimal number; false for anything else (signs, blanks, overflow).
bool ParseDecimal(std::string_view text, int64_t& out) {
    // Eighteen digits keep the value at most 999,999,999,999,999,999, below the int64 maximum, so
    // the loop cannot overflow.
    if (text.empty() || text.size() > 18) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Inflates a zlib stream, giving up beyond `limit` bytes.
bool Inflate(std::span<const uint8_t> in, size_t limit, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(std::min<size_t>(in.size(), UINT32_MAX));
    // The buffer starts at four times the input, at least 4096 bytes and never above limit; e.g.
    // 1,000 packed bytes start a 4,096-byte buffer.
    out.resize(std::min<size_t>(limit, std::max<size_t>(in.size() * 4, 4096)));
    int rc = Z_OK;
    while (rc == Z_OK) {
        // A full buffer is doubled up to limit; a full buffer already at limit stops the loop with
        // rc still Z_OK, so the result is false.
        if (z.total_out == out.size()) {
            if (out.size() >= limit) break;
            out.resize(std::min(limit, out.size() * 2));
        }
        z.next_out = out.data() + z.total_out;
        z.avail_out = uInt(out.size() - z.total_out);
        rc = inflate(&z, Z_NO_FLUSH);
    }
    // Only a stream that reached its end counts; errors and cut-off input give false, with out
    // holding what was inflated.
    const bool ok = rc == Z_STREAM_END;
    out.resize(z.total_out);
    inflateEnd(&z);
    return ok;
}

}  // namespace

TGfxBitmapStore::TGfxBitmapStore(const TImageBytes& bytes, size_t data_offset, const TImageLimits& limits, int width,
                                 int height)
    : TBitmapStore(width, height), bytes_(bytes), data_offset_(data_offset), limits_(limits) {}

TRef<TGfxBitmapStore> TGfxBitmapStore::Open(const TImageBytes& bytes, const TImageLimits& limits) {
    const auto& d = *bytes;
    // Six bytes are the magic and the 16-bit pair count.
    if (d.size() < 6 || std::memcmp(d.data(), "VXGF", 4) != 0) return nullptr;
    TByteReader r(d, "VXGFX");
    r.Seek(4);
    const int pairs = r.U16();
    std::string file;
    std::string_view width_text, height_text, original_text;
    bool have_file = false, have_w = false, have_h = false, have_o = false;
    auto read_string = [&]() {
        const uint16_t n = r.U16();
        auto s = r.Bytes(n);
        return std::string_view(reinterpret_cast<const char*>(s.data()), s.size());
    };
    // A key given twice keeps its last value; unknown keys are read and ignored.
    for (int i = 0; i < pairs; ++i) {
        std::string_view key = read_string();
        std::string_view value = read_string();
        if (SameKey(key, "File")) {
            file.assign(value);
            have_file = true;
        } else if (SameKey(key, "Width")) {
            width_text = value;
            have_w = true;
        } else if (SameKey(key, "Height")) {
            height_text = value;
            have_h = true;
        } else if (SameKey(key, "OriginalSize")) {
            original_text = value;
            have_o = true;
        }
    }
    if (!(have_file && have_w && have_h && have_o)) return nullptr;
    int64_t w = 0, h = 0, original = 0;
    // A size that is not a plain decimal or is zero throws here, before limits.Check sees it.
    if (!ParseDecimal(width_text, w) || !ParseDecimal(height_text, h) || w <= 0 || h <= 0)
        throw EInvalidImage("VXGFX: invalid size");
    limits.Check(w, h);
    // An OriginalSize that cannot be parsed leaves 0 rather than failing.
    ParseDecimal(original_text, original);
    // The compressed data begins right after the last pair, where the reader stands.
    auto store = TRef<TGfxBitmapStore>::Adopt(new TGfxBitmapStore(bytes, r.Position(), limits, int(w), int(h)));
    store->file_ = std::move(file);
    store->original_size_ = original;
    return store;
}

TBitmapStore::TProduced TGfxBitmapStore::ProduceLevel(int level, const TCommonPixelFormat* format) {
    if (level > 0) return TBitmapStore::ProduceLevel(level, format);
    const int64_t w = Width(), h = Height();
    // Headers, masks and a full palette, then at most 32 bits a pixel.
    const size_t limit = size_t(2048 + 4 * w * h);
    std::vector<uint8_t> bmp;
    TRef<TBitmap> picture;
    try {
        std::span<const uint8_t> packed(bytes_->data() + data_offset_, bytes_->size() - data_offset_);
        if (Inflate(packed, limit, bmp)) {
            TRef<TDirectBitmap> read = ReadBmp(bmp, limits_);
            // A BMP of another size is discarded, which leads to the fallback.
            if (read && read->Width() == w && read->Height() == h) picture = std::move(read);
        }
    } catch (const EInvalidImage& e) {
        LogMessage("VXGFX: " + SourceName() + ": " + e.Message());
    }
    if (!picture) {
        fallback_ = true;
        // Each pixel is written as the bytes 0, 255, 0, 255.
        auto green = MakeRef<TDirectBitmap>(int(w), int(h), PfA8R8G8B8());
        for (int64_t y = 0; y < h; ++y) {
            uint8_t* row = green->Row(int(y));
            for (int64_t x = 0; x < w; ++x) {
                row[x * 4 + 0] = 0;
                row[x * 4 + 1] = 255;
                row[x * 4 + 2] = 0;
                row[x * 4 + 3] = 255;
            }
        }
        picture = std::move(green);
    }
    bytes_.reset();  // the compressed data is not needed again
    return {picture, 0, true};
}

void TGfxBitmapStore::Dispose() {
    bytes_.reset();
    TBitmapStore::Dispose();
}

TRef<TBitmapStore> DecodeVxgfx(const TImageBytes& bytes, const TImageLoadParams& params) {
    return TGfxBitmapStore::Open(bytes, params.limits);
}

std::vector<uint8_t> EncodeVxgfx(const TBitmap& bitmap, const std::string& file_name, int64_t original_size) {
    std::vector<uint8_t> bmp = EncodeBmp(bitmap);
    uLongf packed_size = compressBound(uLong(bmp.size()));
    std::vector<uint8_t> packed(packed_size);
    // Level 9 is zlib's strongest compression.
    if (compress2(packed.data(), &packed_size, bmp.data(), uLong(bmp.size()), 9) != Z_OK)
        throw EInvalidImage("VXGFX: compression failed");
    packed.resize(packed_size);

    std::vector<uint8_t> out = {'V', 'X', 'G', 'F'};
    auto put16 = [&](size_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto put_string = [&](const std::string& s) {
        // Lengths are capped at 65,535, the most a 16-bit length holds; longer strings are cut.
        put16(std::min<size_t>(s.size(), 65535));
        out.insert(out.end(), s.begin(), s.begin() + std::ptrdiff_t(std::min<size_t>(s.size(), 65535)));
    };
    // Four pairs, one for each key Open requires.
    put16(4);
    put_string("File");
    put_string(file_name);
    put_string("Width");
    put_string(std::to_string(bitmap.Width()));
    put_string("Height");
    put_string(std::to_string(bitmap.Height()));
    put_string("OriginalSize");
    put_string(std::to_string(original_size));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

}  // namespace kv
