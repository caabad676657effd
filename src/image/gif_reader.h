#pragma once
// The GIF reader (GIF87a and GIF89a) with its own LZW decoder.
//
// TFPReaderGif reads the block structure once (logical screen, palettes, graphic control,
// comment and application extensions, frame descriptors) and decodes single frames on
// request; TGifComposer lays frames over the logical screen in order, honouring their
// disposal methods. The still picture is the first composed frame; the frame atlas lays
// every composed frame into one bitmap, row by row.
//
// Damaged data: a frame whose codes run out keeps the pixels it did not reach (logging
// "GIFWarning: OutOfData! " or "GIFWarning: DecodeTooFewBits! "); a code that names no
// table entry logs "GIF Warning: DecodeCircular! " and ends that frame; a minimum code
// size whose clear code would pass 4095 raises "ClearCode too large". Palette indices
// outside the palette leave the pixel as it was.

#include <span>
#include <vector>

#include "image/image_loader.h"

namespace kv {

struct TGifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;  // palette index, or -1
    int delay_ms = 0;
    int disposal = 0;  // 0, 1: keep; 2: clear to transparent; 3: restore the previous picture
    size_t palette_offset = 0;  // the frame's colour table in the file (local, else global)
    int palette_entries = 0;    // 0: no colour table at all
    size_t data_offset = 0;  // the LZW minimum code size byte
};

class TFPReaderGif {
public:
    // Frames beyond this count are ignored.
    static constexpr size_t kMaxFrames = 65536;

    // False when the data is not a GIF; EInvalidImage when the header or the screen
    // descriptor is cut short, or when the file holds no frame.
    bool Open(std::span<const uint8_t> data, const TImageLimits& limits = {});

    int ScreenWidth() const { return screen_w_; }
    int ScreenHeight() const { return screen_h_; }
    // From the "NETSCAPE2.0" application block: 0 = forever, -1 = no block.
    int LoopCount() const { return loop_count_; }
    const std::vector<TGifFrame>& Frames() const { return frames_; }

    // Decodes a frame's pixels onto a screen-sized "A8R8G8B8" canvas (straight alpha).
    void DrawFrame(const TGifFrame& frame, TBitmap& canvas);

private:
    std::span<const uint8_t> data_;
    TImageLimits limits_;
    int screen_w_ = 0, screen_h_ = 0;
    int loop_count_ = -1;
    std::vector<TGifFrame> frames_;
    int64_t decoded_pixels_ = 0;
};

// Composes frames one after the other over the logical screen.
class TGifComposer {
public:
    explicit TGifComposer(TFPReaderGif& reader);
    // Composes the next frame; false when all frames are done.
    bool Next();
    int FrameIndex() const { return index_; }
    const TDirectBitmap& Canvas() const { return *canvas_; }
    // Hands the canvas over (the composer is done with it): no copy of a large screen.
    TRef<TDirectBitmap> TakeCanvas() { return std::move(canvas_); }

private:
    TFPReaderGif& reader_;
    TRef<TDirectBitmap> canvas_;
    TRef<TDirectBitmap> saved_;  // the picture before a frame with disposal 3
    int index_ = -1;
};

// The store of a GIF picture: one frame, or the atlas with its layout.
class TGifBitmapStore : public TSysBitmapStore {
public:
    TGifBitmapStore(TRef<TBitmap> bitmap, int frame_count, int columns, int rows, std::vector<int> delays_ms,
                    int loop_count);
    int FrameCount() const { return frame_count_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::vector<int>& DelaysMs() const { return delays_; }
    int LoopCount() const { return loop_count_; }

private:
    int frame_count_, columns_, rows_;
    std::vector<int> delays_;
    int loop_count_;
};

struct TGifLevel {
    int level = 0;
    int width = 0, height = 0;  // of the screen
};

// The first frame composed over the screen, at a mip level (each pixel the rounded average
// of its 2^level square; below 0: the level a picture of the screen's size is opened at,
// see OpeningLevel). Rows are averaged as they are decoded, so the screen never exists at
// its full size; an interlaced first frame is read at level 0. nullptr when the data is not
// a GIF; EImageTooLarge when the level is above max_decoded_pixels.
TRef<TDirectBitmap> ReadGifFirstFrameLevel(std::span<const uint8_t> data, int level, const TImageLimits& limits = {},
                                           int64_t max_decoded_pixels = kMaxImagePixels, TGifLevel* read = nullptr);

// Registry decoder: the atlas for names ending ".gif|framesatlas", else the first frame
// (a TReducedBitmapStore that keeps the file when the screen is opened reduced).
TRef<TBitmapStore> DecodeGif(const TImageBytes& bytes, const TImageLoadParams& params);
// Both forms directly (nullptr when the data is not a GIF).
TRef<TGifBitmapStore> ReadGifFirstFrame(std::span<const uint8_t> data, const TImageLimits& limits = {});
TRef<TGifBitmapStore> ReadGifAtlas(std::span<const uint8_t> data, const TImageLimits& limits = {});

}  // namespace kv
