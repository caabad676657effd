#include "model/kvl_video.h"

#include "config/case_fold.h"
#include "config/ini.h"
#include "model/color_value.h"

namespace kv {

namespace {

TDeinterlace ReadDeinterlace(const TIniList& ini) {
    const std::string v = ini.ReadText("DeinterlaceType", "Auto");
    if (SameName(v, "Wave")) return TDeinterlace::Wave;
    if (SameName(v, "BobEven")) return TDeinterlace::BobEven;
    if (SameName(v, "BobOdd")) return TDeinterlace::BobOdd;
    return TDeinterlace::Auto;
}

}  // namespace

void TKvlVideo::LoadFromIni(const TIniList& ini) {
    TKvlObject::LoadFromIni(ini);
    TKvlVideoSettings v;
    v.clip_guid = ini.ReadText("ClipGUID");
    v.mute = ini.ReadFlag("Mute", false);
    v.start_kvl_time = FiniteOr(ini.ReadReal("StartKVLTime", 0), 0);
    v.fps_multiplier = FiniteOr(ini.ReadReal("FPSMultiplier", 1), 1);
    v.load_from_disk = ini.ReadFlag("LoadFromDisk", false);
    v.file_name = ini.ReadText("FileName");
    v.duration = FiniteOr(ini.ReadReal("Duration", 0), 0);
    v.start_video_time = FiniteOr(ini.ReadReal("StartVideoTime", 0), 0);
    v.antialiased_border = ini.ReadFlag("AntialiasedBorder", true);
    v.deinterlace = ReadDeinterlace(ini);
    v.wait_for_convert = ini.ReadFlag("WaitForConvert", false);
    v.chroma_enable = ini.ReadFlag("ChromaEnable", false);
    v.chroma_key = ParseColorValue(ini.ReadText("Chromakey"), 0xFF000000);
    v.chroma_delta = FiniteOr(ini.ReadReal("ChromaDelta", 0), 0);
    video_ = v;
    enable_border_ = ini.ReadFlag("EnableBorder", false);
    enable_crop_ = ini.ReadFlag("EnableCrop", false);
    border_width_ = FiniteOr(ini.ReadReal("BorderWidth", 1.5), 1.5);
    border_color_ = ParseColorValue(ini.ReadText("BorderColor"), 0xFFFFFFFF);
    crop_ = ReadCropRect(ini);
    const auto index = ReadImageIndex(ini);
    has_image_index_ = index.has_value();
    image_index_ = index.value_or(0);
}

}  // namespace kv
