#pragma once
// Video objects: their keys, the frame they show at a slide time, and its drawing. Frames
// come from a feed the slide host opens (video_feed.h); the object copies the feed's frame
// into a frame buffer of the drawer only when the frame changes. A file that is missing or
// cannot be played shows its placeholder picture.

#include "model/kvl_image.h"
#include "model/video_feed.h"

namespace kv {

enum class TDeinterlace { Auto, Wave, BobEven, BobOdd };

struct TKvlVideoSettings {
    std::string clip_guid;
    bool mute = false;
    double start_kvl_time = 0;   // slide time at which the video starts, ms
    double fps_multiplier = 1;
    bool load_from_disk = false;
    std::string file_name;
    double duration = 0;          // ms
    double start_video_time = 0;  // ms
    bool antialiased_border = true;
    TDeinterlace deinterlace = TDeinterlace::Auto;
    bool wait_for_convert = false;
    bool chroma_enable = false;
    uint32_t chroma_key = 0xFF000000;
    double chroma_delta = 0;
};

// The field the drawer keeps: 0 none (weave), 1 even rows, 2 odd rows. "Auto" follows the
// file: top field first keeps the even rows, bottom field first the odd ones.
int DeinterlaceMode(TDeinterlace type, int field_order);

// The chroma key of a colour (0x00RRGGBB) and a tolerance: key U and V by the studio-range
// BT.601 matrix of the video tables (0 ... 1), the tolerance in the chroma range 0 ... 1
// (above 1: percent) and its inverse. False, keying nothing, for a tolerance of 0 or less.
bool ChromaKeyParams(uint32_t color, double delta, float chromakey[4], float deltas[4]);

class TKvlVideo : public TKvlObject {
public:
    // How long a video waits for its frame with WaitForConvert, ms.
    static constexpr double kWaitForConvertMs = 100;

    const TKvlVideoSettings& Settings() const { return video_; }
    bool HasImageIndex() const { return has_image_index_; }
    int32_t ImageIndex() const { return image_index_; }
    // The feed, or null when the placeholder is shown.
    TVideoFeed* Feed() const { return feed_.get(); }
    TImage* Placeholder() const { return placeholder_.get(); }
    // The frame of the file the object shows at the time set last.
    int64_t WantedFrame() const { return wanted_; }
    // The frame the drawer's buffer holds, -1 before any.
    int64_t ShownFrame() const { return shown_; }
    TVideoTiming Timing() const;

    // Also while the frame wanted is not in the buffer yet.
    bool HasChanged() const override;
    void LoadFromIni(const TIniList& ini) override;
    void AfterCreate() override;
    TSizeD GetNaturalSize() const override;
    void SetTimeValues(bool recursive, double t) override;
    void UpdateLayout(bool recursive) override;
    void DrawSelf(TDeviceDrawer& drawer) override;
    std::optional<TShadowParams> ShadowParams() const override;
    void ReleaseDeviceObjects(TDeviceDrawer& drawer) override;

protected:
    void Dispose() override;

private:
    TRectD BaseWindow() const;

    TKvlVideoSettings video_;
    bool enable_border_ = false;
    bool enable_crop_ = false;
    double border_width_ = 1.5;
    uint32_t border_color_ = 0xFFFFFFFF;
    TRectD crop_;
    bool has_image_index_ = false;
    int32_t image_index_ = 0;

    TRef<TVideoFeed> feed_;
    TRef<TImage> placeholder_;
    double clip_base_ = -1;  // show time a shared clip counts from, else -1
    TRef<TVideoFrame> frame_;
    int64_t wanted_ = 0;
    int64_t shown_ = -1;
    TRectD window_;
};

}  // namespace kv
