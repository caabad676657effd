/*
 * Reads and writes the two little-endian stream kinds of vector text, cleans glyph outlines, and
 * keeps the process-wide font cache. TReader walks a byte span with a position, and each read
 * first checks the bytes left, so a short stream throws EVectorTextError named after the stream.
 * TWriter appends the same encodings to a byte vector, so each Write function mirrors its Read
 * function field for field. ReadGlyphCache runs CleanOutline on each glyph path that has a usable
 * design size. TFontCache turns added glyphs into shared constant pointers that Find hands out
 * under the cache's lock.
 */
#include "image/vector_text.h"

#include <cmath>
#include <cstring>

#include "config/encoding.h"
#include "foundation/text_decode.h"

namespace kv {

namespace {

class TReader {
public:
    TReader(std::span<const uint8_t> data, const char* what) : data_(data), what_(what) {}
    // Bytes not yet read; pos_ never passes data_.size() because every read calls Need first.
    size_t Left() const { return data_.size() - pos_; }
    int32_t I32() { return int32_t(U32()); }
    uint16_t U16() {
        Need(2);
        // Little-endian: the first byte is the low one.
        const uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A count whose items take at least item_bytes each.
    size_t Count(size_t item_bytes, const char* what) {
        const int32_t n = I32();
        // Dividing Left() instead of multiplying n cannot overflow; e.g. with 100 bytes left and
        // 12-byte items at most 8 are allowed, so a claimed count of 9 throws before any memory is
        // reserved.
        if (n < 0 || size_t(n) > Left() / item_bytes) Fail(std::string(what) + " count out of range");
        return size_t(n);
    }
    std::string Utf16Text() {
        // The length counts UTF-16 units of two bytes each, not bytes.
        const size_t n = Count(2, "key length");
        std::u16string s(n, u'\0');
        for (size_t i = 0; i < n; ++i) s[i] = char16_t(U16());
        return Utf16ToUtf8(s);
    }
    // Messages read as the stream name, ": " and the reason, e.g. "glyph cache: stream is
    // truncated".
    [[noreturn]] void Fail(const std::string& why) const { throw EVectorTextError(std::string(what_) + ": " + why); }

private:
    uint32_t U32() {
        Need(4);
        const uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
                           uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    void Need(size_t n) const {
        if (n > Left()) Fail("stream is truncated");
    }
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    const char* what_;
};

class TWriter {
public:
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U16(uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    void F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Utf16Text(const std::string& s) {
        const std::u16string u = Utf8ToUtf16(s);
        // The count written is the number of UTF-16 units, which is what TReader::Utf16Text reads
        // back.
        I32(int32_t(u.size()));
        for (char16_t c : u) U16(uint16_t(c));
    }
    std::vector<uint8_t> out;

private:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
};

// Points a command takes, itself included; 0 for an unknown command.
size_t CommandPoints(int32_t command) {
    // These counts step the index in CleanOutline: a quad spans its control and end point, a cubic
    // its two controls and its end.
    switch (command) {
        case kPathMove:
        case kPathLine:
        case kPathEnd: return 1;
        case kPathQuad: return 2;
        case kPathCubic: return 3;
        default: return 0;
    }
}

}  // namespace

// Walks the path one figure at a time with i at the next unread point; a figure's points are
// copied out only after all of them were checked, so a dropped figure leaves no partial points
// behind.
std::vector<TOutlinePoint> CleanOutline(std::span<const TOutlinePoint> path) {
    std::vector<TOutlinePoint> out;
    if (path.empty()) return out;
    if (path[0].command != kPathMove) return out;
    size_t i = 0;
    const size_t n = path.size();
    while (i < n) {
        // A figure: a move, then segments up to an end or the next move.
        if (path[i].command != kPathMove) return {};  // continues after an end without a move
        const size_t start = i;
        bool ok = std::isfinite(path[i].x) && std::isfinite(path[i].y);
        ++i;
        bool closed = false;
        while (i < n && path[i].command != kPathMove) {
            const size_t k = CommandPoints(path[i].command);
            // e.g. with n = 5 a cubic at index 3 needs indices 3 to 5, so 3 + 3 > 5 and the figure
            // is broken.
            if (k == 0 || i + k > n) {
                ok = false;
                // Skip to the figure's end so the next figure can still be drawn.
                while (i < n && path[i].command != kPathEnd && path[i].command != kPathMove) ++i;
                // The end belongs to the broken figure and is skipped; a move is left for the
                // outer loop to start the next figure.
                if (i < n && path[i].command == kPathEnd) ++i;
                closed = true;
                break;
            }
            // An end point's coordinates are not checked because they are never used.
            for (size_t j = 0; j < k && path[i].command != kPathEnd; ++j)
                if (!std::isfinite(path[i + j].x) || !std::isfinite(path[i + j].y)) ok = false;
            const bool end = path[i].command == kPathEnd;
            i += k;
            if (end) {
                closed = true;
                break;
            }
        }
        (void)closed;
        // A figure that reaches the next move or the path's end without kPathEnd is kept open as
        // it is.
        if (ok) out.insert(out.end(), path.begin() + std::ptrdiff_t(start), path.begin() + std::ptrdiff_t(i));
    }
    return out;
}

TGlyphCacheData ReadGlyphCache(std::span<const uint8_t> bytes) {
    TReader r(bytes, "glyph cache");
    TGlyphCacheData cache;
    // The count comes before the key but is checked only after the key is read, since the bytes
    // left then bound it: 30 bytes per glyph are the 2-byte index, five 4-byte metrics, the 4-byte
    // design size and the 4-byte point count.
    const int32_t count = r.I32();
    cache.key = r.Utf16Text();
    // Each glyph takes at least 30 bytes.
    if (count < 0 || size_t(count) > r.Left() / 30) r.Fail("glyph count out of range");
    cache.glyphs.reserve(size_t(count));
    // Reused for each glyph so its storage is kept between glyphs.
    std::vector<TOutlinePoint> points;
    for (int32_t g = 0; g < count; ++g) {
        TGlyph glyph;
        glyph.index = r.U16();
        glyph.before = r.I32();
        glyph.width = r.I32();
        glyph.after = r.I32();
        glyph.ascent = r.I32();
        glyph.descent = r.I32();
        glyph.design_size = r.F32();
        // Each point is two floats and a command, 12 bytes.
        const size_t n = r.Count(12, "point count");
        points.resize(n);
        // Points are read even when the glyph will drop them, so the stream stays aligned for the
        // next glyph.
        for (TOutlinePoint& p : points) {
            p.x = r.F32();
            p.y = r.F32();
            p.command = r.I32();
        }
        // A design size that is not a finite positive number cannot scale the glyph: it
        // keeps its metrics but draws nothing.
        if (!(std::isfinite(glyph.design_size) && glyph.design_size > 0)) {
            glyph.design_size = 1;
            glyph.path.clear();
        } else {
            glyph.path = CleanOutline(points);
        }
        cache.glyphs.push_back(std::move(glyph));
    }
    return cache;
}

// Writes the fields in exactly the order ReadGlyphCache reads them.
std::vector<uint8_t> WriteGlyphCache(const TGlyphCacheData& cache) {
    TWriter w;
    w.I32(int32_t(cache.glyphs.size()));
    w.Utf16Text(cache.key);
    for (const TGlyph& g : cache.glyphs) {
        w.U16(g.index);
        w.I32(g.before);
        w.I32(g.width);
        w.I32(g.after);
        w.I32(g.ascent);
        w.I32(g.descent);
        w.F32(g.design_size);
        w.I32(int32_t(g.path.size()));
        for (const TOutlinePoint& p : g.path) {
            w.F32(p.x);
            w.F32(p.y);
            w.I32(p.command);
        }
    }
    return std::move(w.out);
}

TVectorText ReadVectorText(std::span<const uint8_t> bytes) {
    TReader r(bytes, "vector text");
    TVectorText t;
    // The header takes 28 bytes: the line count, ascent, descent and four floats; the line count
    // is checked against what is left after it.
    const int32_t lines = r.I32();
    t.ascent = r.I32();
    t.descent = r.I32();
    t.underline_position = r.F32();
    t.underline_thickness = r.F32();
    t.strikeout_position = r.F32();
    t.strikeout_thickness = r.F32();
    // Each line takes at least its 4-byte glyph count.
    if (lines < 0 || size_t(lines) > r.Left() / 4) r.Fail("line count out of range");
    // Bar metrics that are not finite become 0 instead of failing the stream.
    for (float* f : {&t.underline_position, &t.underline_thickness, &t.strikeout_position, &t.strikeout_thickness})
        if (!std::isfinite(*f)) *f = 0;
    t.lines.resize(size_t(lines));
    for (auto& line : t.lines) {
        // Each glyph takes at least 14 bytes.
        const size_t n = r.Count(14, "glyph count");
        // 14 bytes are the 4-byte pen position, the 4-byte size, the 2-byte index and the key's
        // 4-byte length when the key is empty.
        line.reserve(n);
        for (size_t j = 0; j < n; ++j) {
            TVectorGlyph g;
            g.x = r.I32();
            g.size = r.F32();
            g.index = r.U16();
            g.font_key = r.Utf16Text();
            if (!std::isfinite(g.size)) g.size = 0;  // drawn as nothing
            line.push_back(std::move(g));
        }
    }
    return t;
}

// Mirrors ReadVectorText field for field.
std::vector<uint8_t> WriteVectorText(const TVectorText& t) {
    TWriter w;
    w.I32(int32_t(t.lines.size()));
    w.I32(t.ascent);
    w.I32(t.descent);
    w.F32(t.underline_position);
    w.F32(t.underline_thickness);
    w.F32(t.strikeout_position);
    w.F32(t.strikeout_thickness);
    for (const auto& line : t.lines) {
        w.I32(int32_t(line.size()));
        for (const TVectorGlyph& g : line) {
            w.I32(g.x);
            w.F32(g.size);
            w.U16(g.index);
            w.Utf16Text(g.font_key);
        }
    }
    return std::move(w.out);
}

// Joins the parts as given, e.g. "Sans" and "Bold" give "Sans:Bold".
std::string FontKey(const std::string& font_name, const std::string& style_names) {
    return font_name + ":" + style_names;
}

// --- TFontCache ---

TFontCache& TFontCache::Global() {
    // A function-local static is built on first use, and C++ builds it once even with concurrent
    // callers.
    static TFontCache cache;
    return cache;
}

void TFontCache::SetTag(const std::string& tag) {
    std::lock_guard<std::mutex> guard(lock_);
    // The same tag keeps every font; only a change drops them.
    if (tag == tag_) return;
    tag_ = tag;
    fonts_.clear();
}

std::string TFontCache::Tag() const {
    std::lock_guard<std::mutex> guard(lock_);
    return tag_;
}

bool TFontCache::HasFont(const std::string& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    return fonts_.count(key) != 0;
}

void TFontCache::AddGlyphs(const std::string& key, std::vector<TGlyph> glyphs) {
    std::vector<TGlyphPtr> made;
    made.reserve(glyphs.size());
    // The shared pointers are made before the lock is taken, so the locked section only moves
    // pointers.
    for (TGlyph& g : glyphs) made.push_back(std::make_shared<const TGlyph>(std::move(g)));
    std::lock_guard<std::mutex> guard(lock_);
    // operator[] creates the font entry, so the key counts for HasFont even when glyphs is empty.
    auto& font = fonts_[key];
    // emplace leaves an index already present untouched, so the first glyph added for an index
    // stays.
    for (TGlyphPtr& g : made) font.emplace(g->index, std::move(g));
}

TGlyphPtr TFontCache::Find(const std::string& key, uint16_t index) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto f = fonts_.find(key);
    if (f == fonts_.end()) return nullptr;
    auto g = f->second.find(index);
    // The returned pointer shares ownership, so the glyph outlives a later Clear or SetTag.
    return g == f->second.end() ? nullptr : g->second;
}

void TFontCache::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    // The tag is kept, so a later SetTag with the same tag does not clear again.
    fonts_.clear();
}

}  // namespace kv
