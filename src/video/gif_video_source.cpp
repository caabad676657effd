/*
 * Serves an animated GIF as video frames on an even time grid. Each requested GIF frame is
 * composed from a stored key picture. Init reads the whole stream into data_, opens reader_ on it,
 * and works out the grid, the key spacing and the video properties. GetFrame maps a video frame to
 * a GIF frame with GifFrameAt. ComposeTo then either steps on from the current state or restarts
 * from a key, and Step stores keys through KeepKey as it passes them. current_, below_ and shown_
 * are the shared composing state; current_ of -1 means nothing is composed.
 */
#include "video/gif_video_source.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "image/pixel_format.h"
#include "video/video_planes.h"

namespace kv {

namespace {

constexpr int kDefaultDelayMs = 100;
// Keys are never closer than this many frames, even when the budget would allow one per frame.
constexpr int kMinKeySpacing = 4;

int DelayOf(const TGifFrame& f) {
    return f.delay_ms > 0 ? f.delay_ms : kDefaultDelayMs;
}

void ClearRect(TDirectBitmap& b, const TGifFrame& f) {
    const int x0 = std::clamp(f.left, 0, b.Width()), x1 = std::clamp(f.left + f.width, 0, b.Width());
    const int y0 = std::clamp(f.top, 0, b.Height()), y1 = std::clamp(f.top + f.height, 0, b.Height());
    for (int y = y0; y < y1; ++y) std::memset(b.Row(y) + int64_t(x0) * 4, 0, size_t(x1 - x0) * 4);
}

}  // namespace

TRef<TGifVideoSource> TGifVideoSource::Open(TRef<TStream> stream, const std::string& name, std::string& error,
                                            const TImageLimits& limits) {
    // Exceptions thrown while reading or decoding become the error text and a null result.
    auto source = TRef<TGifVideoSource>::Adopt(new TGifVideoSource());
    try {
        if (!source->Init(std::move(stream), name, error, limits)) return nullptr;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return source;
}

bool TGifVideoSource::Init(TRef<TStream> stream, const std::string& name, std::string& error,
                           const TImageLimits& limits) {
    name_ = name;
    if (!stream) {
        error = "no stream";
        return false;
    }
    const int64_t size = stream->GetSize();
    if (size <= 0 || size > kMaxFileBytes) {
        error = "unsupported GIF file size";
        return false;
    }
    data_.resize(size_t(size));
    stream->SetPosition(0);
    stream->ReadExact(data_.data(), size);
    if (!reader_.Open(data_, limits)) {
        error = "not a GIF file";
        return false;
    }
    const auto& frames = reader_.Frames();
    // unit is the gcd of all delays. Delays of 100, 50 and 150 ms give 50, so the frames last 2, 1
    // and 3 units, starts_ is 0, 2, 3, units_ is 6, and the rate is 20 fps.
    int unit = 0;
    for (const TGifFrame& f : frames) unit = std::gcd(unit, DelayOf(f));
    starts_.reserve(frames.size());
    for (const TGifFrame& f : frames) {
        starts_.push_back(units_);
        units_ += DelayOf(f) / unit;
    }
    const int64_t screen_bytes = int64_t(reader_.ScreenWidth()) * reader_.ScreenHeight() * 4;
    // As many keys as the budget holds at this screen size; spacing is frames per key rounded up,
    // at least kMinKeySpacing. A 100x100 screen (40000 bytes) allows 1677 keys, so 10 frames get
    // spacing 4 and three key slots.
    const int64_t keys_wanted = std::max<int64_t>(1, kKeyBudgetBytes / std::max<int64_t>(screen_bytes, 1));
    spacing_ = int(std::max<int64_t>(kMinKeySpacing, (int64_t(frames.size()) + keys_wanted - 1) / keys_wanted));
    keys_.resize((frames.size() + size_t(spacing_) - 1) / size_t(spacing_));

    props_.width = reader_.ScreenWidth();
    props_.height = reader_.ScreenHeight();
    props_.fps_num = 1000;
    props_.fps_den = unit;
    props_.fps = 1000.0 / unit;
    props_.frame_count = units_;
    props_.duration_ms = double(units_) * unit;
    props_.codec_name = "OTHER";
    props_.aspect = AspectClass(props_.width, props_.height, 0);
    props_.format = TDecodeFormat::Rgba;
    loops_ = true;
    return true;
}

int TGifVideoSource::GifFrameAt(int64_t n) const {
    // n wraps into one pass, negative n included; upper_bound minus one is the last frame starting
    // at or before it. With starts 0, 2, 3 and units_ 6, n = 8 wraps to 2 and gives frame 1.
    if (units_ <= 0) return 0;
    n %= units_;
    if (n < 0) n += units_;
    return int(std::upper_bound(starts_.begin(), starts_.end(), n) - starts_.begin()) - 1;
}

int64_t TGifVideoSource::KeyBytes() const {
    int64_t bytes = 0;
    for (const auto& k : keys_)
        if (k) bytes += k->Stride() * k->Height();
    return bytes;
}

void TGifVideoSource::KeepKey(int g) {
    // Only frames at multiples of spacing_ have a slot. The copy is of below_, so composing from a
    // key still draws the frame itself.
    if (g % spacing_ != 0) return;
    auto& key = keys_[size_t(g / spacing_)];
    if (key) LogMessage("Twice Extracting KeyFrame#" + std::to_string(g) + " at " + std::to_string(current_));
    key = CopyBitmap(*below_);
}

void TGifVideoSource::Step() {
    const auto& frames = reader_.Frames();
    const TGifFrame& f = frames[size_t(current_)];
    // What the next frame is drawn onto: the frame as shown, its rectangle cleared, or the
    // picture from before it.
    if (f.disposal == 3) {
        // below_ stays.
    } else {
        below_ = std::move(shown_);
        if (f.disposal == 2) ClearRect(*below_, f);
    }
    // The key is stored before the new frame is drawn, since keys_ holds the picture underneath a
    // frame.
    ++current_;
    KeepKey(current_);
    shown_ = CopyBitmap(*below_);
    reader_.DrawFrame(frames[size_t(current_)], *shown_);
}

void TGifVideoSource::ComposeTo(int g) {
    if (g == current_) return;
    // A restart is needed when going back, when nothing is composed, or when g lies in a later key
    // block whose key may already be kept.
    if (g < current_ || current_ < 0 || g / spacing_ > current_ / spacing_) {
        // Start from the last key frame kept at or before g, else from the empty screen.
        int k = g / spacing_;
        while (k > 0 && !keys_[size_t(k)]) --k;
        if (current_ >= 0 && current_ <= g && current_ >= k * spacing_) {
            // Going on from where we are is as close.
        } else {
            // The loop above stops at a kept key or at slot 0, so an empty key here only happens
            // for k = 0, and the blank screen becomes key 0.
            current_ = k * spacing_;
            if (keys_[size_t(k)]) {
                below_ = CopyBitmap(*keys_[size_t(k)]);
            } else {
                below_ = MakeRef<TDirectBitmap>(reader_.ScreenWidth(), reader_.ScreenHeight(), PfA8R8G8B8());
                KeepKey(current_);
            }
            shown_ = CopyBitmap(*below_);
            reader_.DrawFrame(reader_.Frames()[size_t(current_)], *shown_);
        }
    }
    while (current_ < g) Step();
}

bool TGifVideoSource::GetFrame(int64_t n, TVideoFrame& target) {
    const int g = GifFrameAt(n);
    try {
        ComposeTo(g);
    } catch (const std::exception& e) {
        LogMessage("GetFrame " + std::to_string(n) + " of file " + name_ + " Error= " + e.what());
        // The composing state may be half-built, so it is dropped and the next call rebuilds from
        // a key.
        current_ = -1;
        below_.reset();
        shown_.reset();
        return false;
    }
    TPlanesView view;
    view.kind = TVideoFrame::Kind::Rgba;
    view.width = shown_->Width();
    view.height = shown_->Height();
    view.data[0] = shown_->Bits();
    view.stride[0] = int(shown_->Stride());
    return CopyToFrame(view, target);
}

}  // namespace kv
