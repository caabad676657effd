#pragma once
// Video objects: their keys. Frames come from the video sources, which draw them through
// the drawer's video frames.

#include "model/kvl_image.h"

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

class TKvlVideo : public TKvlObject {
public:
    const TKvlVideoSettings& Settings() const { return video_; }
    bool HasImageIndex() const { return has_image_index_; }
    int32_t ImageIndex() const { return image_index_; }

    void LoadFromIni(const TIniList& ini) override;

private:
    TKvlVideoSettings video_;
    bool enable_border_ = false;
    bool enable_crop_ = false;
    double border_width_ = 1.5;
    uint32_t border_color_ = 0xFFFFFFFF;
    TRectD crop_;
    bool has_image_index_ = false;
    int32_t image_index_ = 0;
};

}  // namespace kv
