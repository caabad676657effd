/*
 * Decodes GIF files held in memory. TFPReaderGif::Open walks the block structure once and records
 * each image's offsets, palette and graphic-control values without decoding anything. DrawFrame
 * later LZW-decodes one recorded frame onto any bitmap that supplies rows. TGifComposer keeps a
 * screen-sized canvas and applies each frame's disposal before the next is drawn, so frames must
 * be taken in order through Next. The entry points build a first-frame store, a reduced first
 * frame streamed row by row through TReducingCanvas into a TRowReducer, or an atlas of every
 * composed frame, and DecodeGif picks among them.
 */
#include "image/gif_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/log.h"
#include "image/byte_reader.h"
#include "image/reduced_store.h"
#include "image/row_reducer.h"

namespace kv {

namespace {

constexpr const char* kContext = "GIF";

// Skips a chain of data sub-blocks; a chain cut short ends at the end of the data.
void SkipSubBlocks(TByteReader& r) {
    while (!r.AtEnd()) {
        // Each sub-block is a length byte followed by that many bytes, and a zero length ends the
        // chain, so 03 a b c 00 takes five bytes.
        uint8_t n = r.U8();
        if (n == 0) return;
        // A length reaching past the data moves to the end instead of throwing, so a truncated
        // file still keeps the frames read so far.
        if (n > r.Remaining()) {
            r.Seek(r.Size());
            return;
        }
        r.Skip(n);
    }
}

// Reads LZW codes of growing width from a sub-block chain, as one bit stream.
class TCodeReader {
public:
    // pos is the first sub-block's length byte; NextBlock runs at once so that left_ counts that
    // block's bytes.
    TCodeReader(std::span<const uint8_t> data, size_t pos) : data_(data), pos_(pos) { NextBlock(); }

    // Result: the code, or -1 when fewer than `width` bits are left (*partial tells
    // whether some bits were left at all).
    int Read(int width, bool* partial) {
        // Each byte enters above the bits already held, so codes are taken least significant bit
        // first. With 3 bits held and width 9, one more byte makes 11 bits, and the low 9 form the
        // code.
        while (bits_ < width) {
            if (left_ == 0 && !NextBlock()) {
                *partial = bits_ > 0;
                return -1;
            }
            acc_ |= uint32_t(data_[pos_++]) << bits_;
            bits_ += 8;
            --left_;
        }
        int code = int(acc_ & ((1u << width) - 1));
        acc_ >>= width;
        bits_ -= width;
        return code;
    }

private:
    // Reads the next length byte. A zero length, or the end of the data, ends the stream for good
    // through done_, and a length longer than what is left is cut to the remaining bytes.
    bool NextBlock() {
        while (!done_) {
            if (pos_ >= data_.size()) {
                done_ = true;
                break;
            }
            size_t n = data_[pos_++];
            if (n == 0) {
                done_ = true;
                break;
            }
            left_ = std::min(n, data_.size() - pos_);
            if (left_ > 0) return true;
        }
        return false;
    }

    std::span<const uint8_t> data_;
    size_t pos_;
    size_t left_ = 0;
    uint32_t acc_ = 0;
    int bits_ = 0;
    bool done_ = false;
};

// Rows of an interlaced frame in the order they are stored.
std::vector<int> InterlacedRows(int h) {
    std::vector<int> rows;
    rows.reserve(size_t(h));
    // The four interlace passes take every 8th row from 0, every 8th from 4, every 4th from 2 and
    // every 2nd from 1; for h = 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < h; y += step[p]) rows.push_back(y);
    return rows;
}

}  // namespace

bool TFPReaderGif::Open(std::span<const uint8_t> data, const TImageLimits& limits) {
    // Only the GIF87a and GIF89a signatures are accepted. Anything else returns false without
    // throwing, while damage after the signature throws.
    if (data.size() < 6 || std::memcmp(data.data(), "GIF8", 4) != 0 || (data[4] != '7' && data[4] != '9') ||
        data[5] != 'a')
        return false;
    data_ = data;
    limits_ = limits;
    TByteReader r(data, kContext);
    r.Seek(6);
    screen_w_ = r.U16();
    screen_h_ = r.U16();
    const uint8_t flags = r.U8();
    r.U8();  // background colour index: the screen starts transparent
    r.U8();  // aspect ratio
    // With no global table there are zero entries, so a frame without a local table draws nothing.
    size_t global_offset = 0;
    int global_entries = 0;
    if (flags & 0x80) {
        // A table size field n gives 2 << n entries: 0 gives 2 and 7 gives 256.
        global_entries = 2 << (flags & 7);
        global_offset = r.Position();
        r.Skip(size_t(global_entries) * 3);
    }

    TGifFrame pending;  // graphic control values for the next frame
    while (!r.AtEnd() && frames_.size() < kMaxFrames) {
        const uint8_t kind = r.U8();
        if (kind == 0x3B) break;  // trailer
        if (kind == 0x21) {
            if (r.AtEnd()) break;
            const uint8_t label = r.U8();
            // A graphic control extension holds a size byte of at least 4, the packed flags, a
            // delay in hundredths of a second and the transparent index. These peeks do not move
            // the reader, so SkipSubBlocks below skips the whole extension.
            if (label == 0xF9 && r.Remaining() >= 6 && r.Here()[0] >= 4) {
                const uint8_t* g = r.Here() + 1;
                pending.disposal = (g[0] >> 2) & 7;
                // Disposal codes above 3 become 0, which the composer treats the same as 1: the
                // frame is left in place.
                if (pending.disposal > 3) pending.disposal = 0;
                // Hundredths become milliseconds: a stored 10 gives 100 ms.
                pending.delay_ms = (g[1] | g[2] << 8) * 10;
                pending.transparent = (g[0] & 1) ? g[3] : -1;
            } else if (label == 0xFF && r.Remaining() >= 12 && r.Here()[0] == 11 &&
                       (std::memcmp(r.Here() + 1, "NETSCAPE2.0", 11) == 0 ||
                        std::memcmp(r.Here() + 1, "ANIMEXTS1.0", 11) == 0)) {
                // after skips the size byte 11 and the 11-byte identifier. The sub-block that
                // follows must hold at least 3 bytes with id 1, then the loop count, low byte
                // first.
                const size_t after = r.Position() + 12;
                if (after + 4 <= r.Size() && data[after] >= 3 && data[after + 1] == 1)
                    loop_count_ = data[after + 2] | data[after + 3] << 8;
            }
            SkipSubBlocks(r);
            continue;
        }
        if (kind != 0x2C) break;  // not a block: treat what follows as garbage
        TGifFrame f = pending;
        // Control values apply only to the image right after them, so they are reset once taken.
        pending = TGifFrame{};
        // An image descriptor is 9 bytes: left, top, width, height and flags. A shorter remainder
        // ends the scan.
        if (r.Remaining() < 9) break;
        f.left = r.U16();
        f.top = r.U16();
        f.width = r.U16();
        f.height = r.U16();
        const uint8_t fl = r.U8();
        f.interlaced = (fl & 0x40) != 0;
        // The frame uses the global table unless flag 0x80 gives it a local one; a local table cut
        // short ends the scan without this frame.
        f.palette_offset = global_offset;
        f.palette_entries = global_entries;
        if (fl & 0x80) {
            const int entries = 2 << (fl & 7);
            if (r.Remaining() < size_t(entries) * 3) break;
            f.palette_offset = r.Position();
            f.palette_entries = entries;
            r.Skip(size_t(entries) * 3);
        }
        // data_offset points at the minimum code size byte, which DrawFrame reads without a check,
        // so it must lie inside the data.
        if (r.AtEnd()) break;
        f.data_offset = r.Position();
        r.U8();  // minimum code size
        SkipSubBlocks(r);
        frames_.push_back(f);
    }
    // Stopping on a trailer, an unknown byte or a cut-short block keeps the frames already found;
    // only finding none is an error.
    if (frames_.empty()) throw EInvalidImage("GIF: no picture in the file");

    // A screen of size 0 takes the extent of the first frame.
    if (screen_w_ == 0 || screen_h_ == 0) {
        // Example: a first frame at 10,5 of size 100 x 50 gives a 110 x 55 screen.
        screen_w_ = frames_[0].left + frames_[0].width;
        screen_h_ = frames_[0].top + frames_[0].height;
    }
    if (screen_w_ <= 0 || screen_h_ <= 0) throw EInvalidImage("GIF: invalid size");
    // Frame sizes are not checked here; DrawFrame clips each frame to the canvas, so only the
    // screen counts against the limits.
    limits_.Check(screen_w_, screen_h_);
    return true;
}

void TFPReaderGif::DrawFrame(const TGifFrame& f, TBitmap& canvas) {
    const uint8_t min_size = data_[f.data_offset];
    // The clear code 1 << min_size must stay below the 4096 codes that 12 bits allow; min_size 11
    // gives clear 2048.
    if (min_size >= 12) throw EInvalidImage("ClearCode too large");
    if (f.width <= 0 || f.height <= 0) return;

    // Only rows that land on the canvas are worth decoding.
    const int visible_top = std::max(0, -f.top);
    const int visible_bottom = std::min(f.height, canvas.Height() - f.top);
    const int x_from = std::max(0, -f.left), x_to = std::min(f.width, canvas.Width() - f.left);
    if (visible_bottom <= visible_top || x_to <= x_from) return;
    std::vector<int> rows;
    int64_t last_index;  // output index after which no visible row follows
    if (f.interlaced) {
        rows = InterlacedRows(f.height);
        int last = -1;
        // For an interlaced frame, decoding can stop after the last stored position that holds a
        // visible row. With h = 10 and visible rows 0 to 3, positions 0, 3, 5 and 6 hold them, so
        // last_index is 7 rows of pixels.
        for (int i = 0; i < f.height; ++i)
            if (rows[size_t(i)] >= visible_top && rows[size_t(i)] < visible_bottom) last = i;
        last_index = int64_t(last + 1) * f.width;
    } else {
        last_index = int64_t(visible_bottom) * f.width;
    }
    // Bound the work of a file full of huge frames (the canvas itself is within limits).
    decoded_pixels_ += last_index;
    if (decoded_pixels_ > 4 * std::min<int64_t>(limits_.max_pixels, kMaxImagePixels))
        throw EImageTooLarge("GIF: too much picture data");

    TBgra8 pal[256];
    const unsigned pal_size = unsigned(f.palette_entries);
    // Palette entries are read from the recorded offset, stored as red, green, blue. Indexes at or
    // past pal_size are never drawn.
    for (unsigned i = 0; i < pal_size; ++i) {
        const uint8_t* c = data_.data() + f.palette_offset + i * 3;
        pal[i] = {c[2], c[1], c[0], 255};
    }

    int64_t index = 0;
    int col = 0, row_i = 0;
    uint8_t* row_ptr = nullptr;
    bool row_visible = false;
    // Maps the stored row counter to a frame row and fetches the canvas row only when it is
    // visible, so off-canvas rows are never requested; TReducingCanvas relies on rows coming in
    // order.
    auto start_row = [&]() {
        const int y = f.interlaced ? rows[size_t(row_i)] : row_i;
        row_visible = y >= visible_top && y < visible_bottom;
        row_ptr = row_visible ? canvas.Row(f.top + y) : nullptr;
    };
    start_row();
    // Every decoded index moves the position forward, drawn or not. Drawn pixels are opaque, and
    // transparent or out-of-palette indexes leave the canvas pixel as it was.
    auto emit = [&](unsigned v) {
        if (row_visible && col >= x_from && col < x_to && int(v) != f.transparent && v < pal_size) {
            uint8_t* d = row_ptr + int64_t(f.left + col) * 4;
            const TBgra8& c = pal[v];
            d[0] = c.b;
            d[1] = c.g;
            d[2] = c.r;
            d[3] = 255;
        }
        ++index;
        if (++col == f.width) {
            col = 0;
            // After the last row, row_i is past the end and start_row is skipped; last_index never
            // exceeds width x height, so no further pixel is emitted.
            if (++row_i < f.height) start_row();
        }
    };

    // With min_size 8, codes 0 to 255 are pixels, 256 clears and 257 ends. New entries start at
    // 258, and codes begin 9 bits wide.
    const int clear = 1 << min_size, eoi = clear + 1;
    int width = min_size + 1;
    int next = clear + 2;
    int prev = -1;
    // Each entry is its prefix code plus one suffix byte; first_of caches the first byte of the
    // entry's string for the case where the code equals next.
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    uint8_t first_of[4096];
    // Room for a full chain of 4096 entries plus its root byte.
    uint8_t stack[4097];
    for (int i = 0; i < clear && i < 4096; ++i) {
        suffix[i] = uint8_t(i);
        first_of[i] = uint8_t(i);
        prefix[i] = 0;
    }

    // Skips the minimum code size byte to reach the first sub-block length.
    TCodeReader in(data_, f.data_offset + 1);
    while (index < last_index) {
        bool partial = false;
        const int code = in.Read(width, &partial);
        // Running out of data ends the frame quietly, and what was drawn so far stays.
        if (code < 0) {
            LogMessage(partial ? "GIFWarning: DecodeTooFewBits! " : "GIFWarning: OutOfData! ");
            return;
        }
        // A clear code resets the width and the table above the roots, and the code after it must
        // be a root.
        if (code == clear) {
            width = min_size + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == eoi) return;
        if (code > 4095) throw EInvalidImage("Code too large");

        int cur = code;
        uint8_t extra = 0;
        bool add_extra = false;
        if (prev < 0) {
            // Right after a clear there is no previous string, so only a root code can be output.
            if (code >= clear) {
                LogMessage("GIF Warning: DecodeCircular! ");
                return;
            }
        } else if (code == next && next < 4096) {
            // The code being defined right now: the previous string plus its own first byte.
            cur = prev;
            extra = first_of[prev];
            add_extra = true;
        } else if (code >= next) {
            LogMessage("GIF Warning: DecodeCircular! ");
            return;
        }

        // Unwind the chain; entries always point to lower codes, but a bound keeps a
        // damaged table from looping.
        int sp = 0, c = cur;
        // Suffixes are pushed from last to first and popped in reverse, giving the string in
        // order; c ends on the root byte.
        while (c >= clear) {
            if (sp >= 4096) {
                LogMessage("GIF Warning: DecodeCircular! ");
                return;
            }
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        stack[sp++] = uint8_t(c);
        const uint8_t first = uint8_t(c);
        while (sp > 0 && index < last_index) emit(stack[--sp]);
        if (add_extra && index < last_index) emit(extra);

        // The new entry is the previous string plus the first byte of this one. The width grows
        // when next reaches 1 << width, so 9 bits become 10 at 512. At 4096 the table is full and
        // stays so until a clear.
        if (prev >= 0 && next < 4096) {
            prefix[next] = uint16_t(prev);
            suffix[next] = first;
            first_of[next] = first_of[prev];
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        prev = code;
    }
}

// ---------------------------------------------------------------------------------------

TGifComposer::TGifComposer(TFPReaderGif& reader)
    : reader_(reader), canvas_(MakeRef<TDirectBitmap>(reader.ScreenWidth(), reader.ScreenHeight(), PfA8R8G8B8())) {}

// The previous frame's disposal is applied before the next frame is drawn. Code 2 clears its
// rectangle, clipped to the canvas, to transparent zeros; code 3 restores the copy saved before
// that frame was drawn. Returns false once every frame has been drawn.
bool TGifComposer::Next() {
    const auto& frames = reader_.Frames();
    if (index_ + 1 >= int(frames.size())) return false;
    if (index_ >= 0) {
        const TGifFrame& before = frames[size_t(index_)];
        if (before.disposal == 2) {
            const int x0 = std::clamp(before.left, 0, canvas_->Width());
            const int x1 = std::clamp(before.left + before.width, 0, canvas_->Width());
            const int y0 = std::clamp(before.top, 0, canvas_->Height());
            const int y1 = std::clamp(before.top + before.height, 0, canvas_->Height());
            for (int y = y0; y < y1; ++y) std::memset(canvas_->Row(y) + int64_t(x0) * 4, 0, size_t(x1 - x0) * 4);
        } else if (before.disposal == 3 && saved_) {
            canvas_ = CopyBitmap(*saved_);
        }
    }
    ++index_;
    const TGifFrame& f = frames[size_t(index_)];
    // Only a frame that follows needs the picture from before this one.
    if (f.disposal == 3 && index_ + 1 < int(frames.size())) saved_ = CopyBitmap(*canvas_);
    reader_.DrawFrame(f, *canvas_);
    return true;
}

// ---------------------------------------------------------------------------------------

TGifBitmapStore::TGifBitmapStore(TRef<TBitmap> bitmap, int frame_count, int columns, int rows,
                                 std::vector<int> delays_ms, int loop_count)
    : TSysBitmapStore(std::move(bitmap)), frame_count_(frame_count), columns_(columns), rows_(rows),
      delays_(std::move(delays_ms)), loop_count_(loop_count) {}

// Returns null when the data is not a GIF; otherwise the store holds the composed first frame as a
// one-frame, 1 x 1 grid.
TRef<TGifBitmapStore> ReadGifFirstFrame(std::span<const uint8_t> data, const TImageLimits& limits) {
    TFPReaderGif reader;
    if (!reader.Open(data, limits)) return nullptr;
    TGifComposer composer(reader);
    composer.Next();
    return MakeRef<TGifBitmapStore>(TRef<TBitmap>(composer.TakeCanvas()), 1, 1, 1,
                                    std::vector<int>{reader.Frames()[0].delay_ms}, reader.LoopCount());
}

namespace {

// The screen as the first frame is drawn on it, one row at a time: rows are asked for top
// to bottom, and each row left behind is averaged into a reduced level (transparent where
// the frame did not draw). Only one row of the screen exists at a time.
class TReducingCanvas : public TBitmap {
public:
    TReducingCanvas(int width, int height, TRowReducer& reducer)
        : TBitmap(width, height, PfA8R8G8B8()), reducer_(reducer) {}
    // Rows must be asked for in non-decreasing order; asking for a later row hands every row in
    // between to the reducer. All rows share one buffer, and Pass zeroes it after each hand-over
    // so that pixels the frame leaves undrawn come out transparent.
    uint8_t* Row(int y) const override {
        if (y < current_) throw EBitmapError("TReducingCanvas: rows out of order");
        while (current_ < y) Pass();
        return reducer_.RowBuffer();
    }
    // Hands over the rest of the screen.
    void Finish() {
        while (current_ < Height()) Pass();
    }

private:
    void Pass() const {
        reducer_.AddRow(reducer_.RowBuffer());
        std::memset(reducer_.RowBuffer(), 0, size_t(Width()) * 4);
        ++current_;
    }
    TRowReducer& reducer_;
    mutable int current_ = 0;
};

}  // namespace

TRef<TDirectBitmap> ReadGifFirstFrameLevel(std::span<const uint8_t> data, int level, const TImageLimits& limits,
                                           int64_t max_decoded_pixels, TGifLevel* read) {
    TFPReaderGif reader;
    if (!reader.Open(data, limits)) return nullptr;
    const int w = reader.ScreenWidth(), h = reader.ScreenHeight();
    // An interlaced frame comes in passes over the whole frame: it is read at full size.
    if (reader.Frames()[0].interlaced) level = 0;
    // A negative level lets OpeningLevel choose from the screen size, and the result is capped at
    // kMaxMipLevel.
    if (level < 0) level = OpeningLevel(w, h);
    level = std::min(level, kMaxMipLevel);
    // Only the output level counts against max_decoded_pixels; Open has already checked the full
    // screen against limits.
    TImageLimits{kMaxImageSide, max_decoded_pixels}.Check(MipLevelSize(w, level), MipLevelSize(h, level));
    if (read) *read = {level, w, h};
    if (level == 0) {
        TGifComposer composer(reader);
        composer.Next();
        return composer.TakeCanvas();
    }
    auto out = MakeRef<TDirectBitmap>(MipLevelSize(w, level), MipLevelSize(h, level), PfA8R8G8B8());
    TRowReducer reducer(w, h, level, 4, *out);
    // Above level 0 the full screen never exists: DrawFrame writes into the rows of
    // TReducingCanvas, which stream into out, and Finish hands over the rows still held or not yet
    // reached.
    TReducingCanvas canvas(w, h, reducer);
    reader.DrawFrame(reader.Frames()[0], canvas);
    canvas.Finish();
    return out;
}

namespace {
// Decodes the first frame again at another level for the reduced store; the progress callback is
// not used.
TRef<TBitmap> ReadGifAgain(const TImageBytes& bytes, int level, const TImageLimits& limits,
                           const TProgressCallback&) {
    return ReadGifFirstFrameLevel(*bytes, level, limits);
}
}  // namespace

TRef<TGifBitmapStore> ReadGifAtlas(std::span<const uint8_t> data, const TImageLimits& limits) {
    TFPReaderGif reader;
    if (!reader.Open(data, limits)) return nullptr;
    const int64_t n = int64_t(reader.Frames().size());
    const int64_t w = reader.ScreenWidth(), h = reader.ScreenHeight();
    // Frames x width x height is checked before the atlas exists: a small file can list
    // thousands of frames on a large screen.
    const int64_t side = std::min<int64_t>(limits.max_side, kMaxImageSide);
    // Columns start near the square root of the frame count and shrink to fit the side limit. For
    // example, 10 frames of 100 x 50 give 4 columns and 3 rows, a 400 x 150 atlas.
    int64_t columns = std::min<int64_t>(n, int64_t(std::ceil(std::sqrt(double(n)))));
    columns = std::max<int64_t>(1, std::min(columns, side / w));
    const int64_t rows = (n + columns - 1) / columns;
    // The limits are divided rather than the sizes multiplied, so a huge frame count cannot
    // overflow the check.
    if (rows > side / h || n > std::min<int64_t>(limits.max_pixels, kMaxImagePixels) / (w * h))
        throw EImageTooLarge("GIF: too many frames for one atlas (" + std::to_string(n) + " of " + std::to_string(w) +
                             " x " + std::to_string(h) + ")");
    limits.Check(columns * w, rows * h);
    auto atlas = MakeRef<TDirectBitmap>(int(columns * w), int(rows * h), PfA8R8G8B8());
    std::vector<int> delays;
    TGifComposer composer(reader);
    // Each composed frame, with disposals already applied, is copied whole into cell i: column i %
    // columns, row i / columns.
    while (composer.Next()) {
        const int i = composer.FrameIndex();
        const int64_t cx = (i % columns) * w, cy = (i / columns) * h;
        for (int64_t y = 0; y < h; ++y)
            std::memcpy(atlas->Row(int(cy + y)) + cx * 4, composer.Canvas().Row(int(y)), size_t(w * 4));
        delays.push_back(reader.Frames()[size_t(i)].delay_ms);
    }
    return MakeRef<TGifBitmapStore>(TRef<TBitmap>(std::move(atlas)), int(n), int(columns), int(rows),
                                    std::move(delays), reader.LoopCount());
}

TRef<TBitmapStore> DecodeGif(const TImageBytes& bytes, const TImageLoadParams& params) {
    // The extension ".gif|framesatlas" selects the atlas of all frames, and the decoded-pixel
    // budget then also caps the atlas pixel limit.
    if (ImageExtension(params.name) == ".gif|framesatlas") {
        // The atlas holds every frame at full size: all of it counts.
        TImageLimits limits = params.limits;
        limits.max_pixels = std::clamp<int64_t>(params.max_decoded_pixels, 0, limits.max_pixels);
        return ReadGifAtlas(*bytes, limits);
    }
    TGifLevel read;
    TRef<TDirectBitmap> still = ReadGifFirstFrameLevel(*bytes, -1, params.limits, params.max_decoded_pixels, &read);
    if (!still) return nullptr;
    // At full size the first frame is the whole result; the bytes are opened again only to get its
    // delay and the loop count.
    if (read.level == 0) {
        TFPReaderGif reader;
        reader.Open(*bytes, params.limits);
        return MakeRef<TGifBitmapStore>(TRef<TBitmap>(std::move(still)), 1, 1, 1,
                                        std::vector<int>{reader.Frames()[0].delay_ms}, reader.LoopCount());
    }
    // At a reduced level the store keeps the bytes and ReadGifAgain, so it can decode other levels
    // later.
    return MakeRef<TReducedBitmapStore>(read.width, read.height, read.level, TRef<TBitmap>(std::move(still)), bytes,
                                        ReadGifAgain, params.limits);
}

}  // namespace kv
