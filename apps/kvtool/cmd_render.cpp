// kvtool render SHOW --time MS -o OUT.png [--size WxH] [--dpi N] [--dialog NAME]...
// Draws the frame the player shows at show time MS in a window of that size (default: the
// show's design size), headless, and writes it as PNG. The slides visible at that time are
// built by the engine's slide producer as the loader builds them, composed by the engine's
// root item (during a change both slides, through the transition) and drawn through the
// slide drawer with the show's background colour and unsharp pass, then the overlay above
// them as the player draws it: the dialogs, the logo, the navigation bar as a pointer move
// shows it (sized for a display of --dpi) and the bars around the slide area.
// Each --dialog opens that dialog on top, fully faded in, as an "opendialog(" action would
// (the same name twice closes it again). Videos show the exact frame of the time. The
// frame is drawn by engine/offline_frames.h, as kvtool export draws each of its frames.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color_options.h"
#include "commands.h"
#include "png_out.h"
#include "show_frame.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "engine/offline_frames.h"
#include "foundation/exceptions.h"
#include "navbar/nav_options.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

kv::TPixelBuffer DrawShowFrame(kv::TKvlShowLocator& show_ref, double time, bool has_size, int32_t width, int32_t height,
                               const std::vector<std::string>& dialogs, bool navigation_bar, double dpi) {
    kv::TKvlShowLocator* show = &show_ref;
    kv::TIniFile* project = show->Project();
    if (!project) throw kv::Exception("The show has no project");
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    if (source->SlideCount() <= 0) throw kv::Exception("No Slides in Presentation");
    const double design_w = source->Options().design_width, design_h = source->Options().design_height;
    if (design_w <= 0 || design_h <= 0) throw kv::Exception("ZeroSize of Presentation!");
    if (!has_size) {
        width = int32_t(std::min<double>(design_w, kMaxSide));
        height = int32_t(std::min<double>(design_h, kMaxSide));
    }
    const kv::TNavOptions navigation = kv::ReadNavOptions(*project);
    kv::TOfflineFrames frames(source, show->Accessor()->Clone(), width, height, navigation_bar ? &navigation : nullptr,
                              dpi);
    for (const std::string& name : dialogs) frames.OpenDialog(name);
    frames.Draw(time);
    return frames.Pixels();
}

int RunRender(const std::vector<std::string>& args) {
    std::string show_path, out;
    double time = 0;
    bool has_time = false, has_size = false;
    int32_t width = 0, height = 0;
    double dpi = 96;
    std::vector<std::string> dialogs;
    ColorOptions colors;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (TakeColorOption(args, i, colors)) {
        } else if (a == "--time") {
            has_time = ParseNumber(TakeValue(args, i), time);
            if (!has_time) throw UsageError("--time needs a number of milliseconds");
        } else if (a == "--size") {
            has_size = ParseSize(TakeValue(args, i), width, height);
            if (!has_size) throw UsageError("--size needs WxH, each from 1 to " + std::to_string(kMaxSide));
        } else if (a == "--dpi") {
            dpi = RangedNumber(a, TakeValue(args, i), 1, 10000);
        } else if (a == "--dialog") {
            dialogs.push_back(TakeValue(args, i));
        } else if (a == "-o") {
            out = TakeValue(args, i);
        } else {
            TakeShowPath(a, show_path);
        }
    }
    if (show_path.empty()) throw UsageError("SHOW is missing");
    if (!has_time) throw UsageError("--time is missing");
    if (out.empty()) throw UsageError("-o OUT.png is missing");

    ApplyColorOptions(colors);
    auto show = OpenShowOrFail(show_path);
    WritePng(DrawShowFrame(*show, time, has_size, width, height, dialogs, true, dpi), out);
    return kExitOk;
}

}  // namespace kvtool
