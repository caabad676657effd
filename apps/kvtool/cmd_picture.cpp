// kvtool picture SHOW NAME [-o OUT.png]
// Makes a picture as a slide of the show would: a file of the show or a generated name
// ("Text: ", "Mask: ", ...). Prints WIDTHxHEIGHT; with -o writes it as PNG with straight
// alpha. A missing or broken file gives its placeholder (written too) and exit code 1.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "image/bitmap_store.h"
#include "image/image_cache.h"
#include "image/png_codec.h"
#include "effects/show_source.h"
#include "model/show_slide_host.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

int RunPicture(const std::vector<std::string>& args) {
    std::string show_path, name, out;
    bool have_name = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            out = TakeValue(args, i);
        } else if (show_path.empty()) {
            TakeShowPath(args[i], show_path);
        } else if (!have_name) {
            name = args[i];
            have_name = true;
        } else {
            throw UsageError("only one NAME");
        }
    }
    if (show_path.empty()) throw UsageError("SHOW is missing");
    if (!have_name) throw UsageError("NAME is missing");

    auto show = OpenShowOrFail(show_path);
    int32_t slides = 0;
    std::string buttons;
    if (show->Project()) {
        kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
        slides = source->SlideCount();
        buttons = source->Options().path_to_buttons;
    }
    kv::TShowSlideHost host(show->Accessor()->Clone(), buttons, slides);
    kv::TRef<kv::TImage> image = host.OpenImage(name, 0);
    if (!image) throw kv::Exception("No picture for " + name);
    kv::TRef<kv::TBitmap> bitmap = image->GetMipLevel(0);
    std::printf("%dx%d\n", bitmap->Width(), bitmap->Height());
    if (!out.empty()) kv::SavePng(*bitmap, out);
    const auto* cached = dynamic_cast<const kv::TCachedImage*>(image.get());
    if (cached && cached->IsPlaceholder()) {
        std::fprintf(stderr, "Image not found: %s\n", name.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace kvtool
