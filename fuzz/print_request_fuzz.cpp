// What printing and saving read of a show, on arbitrary input: the first line is the name
// the show gives a slide's main picture, the rest that picture's bytes, and the whole input
// is also read as the project. The proposed name never leaves the chosen folder, a picture
// that is not a JPEG becomes a BMP or nothing, and the dialog texts and the password check
// take any project.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/ini.h"
#include "image/bitmap.h"
#include "image/bmp_codec.h"
#include "image/image_loader.h"
#include "viewer/password_check.h"
#include "viewer/print_dialog.h"
#include "viewer/slide_files.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string name = input.substr(0, cut);
    const std::string bytes = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    const std::string proposed = kv::ProposedPictureName(name);
    Check(proposed.find('/') == std::string::npos && proposed.find('\\') == std::string::npos);
    Check(proposed != "." && proposed != "..");
    if (!proposed.empty() && !kv::IsJpegName(name)) Check(proposed.size() >= 4 && proposed.substr(proposed.size() - 4) == ".bmp");

    if (!kv::IsJpegName(name) && !bytes.empty()) {
        auto shared = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
        kv::TImageLimits limits;
        limits.max_side = 2048;
        limits.max_pixels = 1 << 20;
        try {
            kv::TRef<kv::TImage> image = kv::LoadImage(shared, name, limits);
            if (image && image->Width() > 0 && image->Height() > 0)
                if (kv::TRef<kv::TBitmap> picture = image->GetMipLevel(0)) {
                    const std::vector<uint8_t> bmp = kv::EncodeBmp(*picture);
                    Check(bmp.size() > 54);
                }
        } catch (const std::exception&) {
        }
    }

    auto project = kv::MakeRef<kv::TIniFile>();
    project->LoadFromBytes(input);
    (void)kv::TPasswordTexts::Of(*project);
    (void)kv::TPrintTexts::Of(*project);
    (void)kv::CheckShowPassword(*project, [&](const kv::TPasswordTexts&) { return std::optional<std::string>(name); });
    return 0;
}
