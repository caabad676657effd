// kvtool video SOURCE [NAME] [--frame N -o OUT.png]
// Opens a video as a video object would: NAME inside the show SOURCE, or the file SOURCE
// on disk. Prints its properties as one JSON object; with --frame, draws frame N headless
// through the drawer's video frames and shaders and writes it as PNG.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "png_out.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "image/bitmap.h"
#include "image/png_codec.h"
#include "json_out.h"
#include "package/show_locator.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"
#include "video/video_source.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

// Any order other than top-first or bottom-first prints as "progressive".
const char* FieldOrderName(kv::TFieldOrder order) {
    switch (order) {
        case kv::TFieldOrder::TopFirst: return "tff";
        case kv::TFieldOrder::BottomFirst: return "bff";
        default: return "progressive";
    }
}

// The duration is rounded to whole milliseconds. The aspect is printed with std::to_string's six
// decimals, and any format other than Rgba is reported as "yuv".
std::string PropsJson(const kv::TVideoProps& p) {
    std::string out = "{\"width\": " + std::to_string(p.width) + ", \"height\": " + std::to_string(p.height) +
                      ", \"fps\": [" + std::to_string(p.fps_num) + ", " + std::to_string(p.fps_den) +
                      "], \"frames\": " + std::to_string(p.frame_count) +
                      ", \"duration\": " + std::to_string(std::llround(p.duration_ms)) + ", \"codec\": ";
    AppendJsonString(out, p.codec_name);
    out += ", \"container\": " + std::to_string(p.container) +
           ", \"unreliable\": " + (p.unreliable ? "true" : "false") + ", \"field_order\": \"" +
           FieldOrderName(p.field_order) + "\", \"aspect\": " + std::to_string(p.aspect) + ", \"format\": \"" +
           (p.format == kv::TDecodeFormat::Rgba ? "rgba" : "yuv") + "\"}";
    return out;
}

// Wraps a callable as a draw item, so a one-off drawing needs no class of its own.
class TFnItem : public kv::TDrawItem {
public:
    explicit TFnItem(std::function<void(kv::TDeviceDrawer&)> fn) : fn_(std::move(fn)) {}
    void Draw(kv::TDeviceDrawer& d) override { fn_(d); }

private:
    std::function<void(kv::TDeviceDrawer&)> fn_;
};

// The device is sized to the video, and the frame kind follows the decode format. Frame n is
// decoded into a frame the drawer created, and is then drawn once to fill the device.
void DrawFrame(kv::TVideoSource& source, int64_t n, const std::string& out) {
    const kv::TVideoProps& p = source.Props();
    const kv::TRenderBackEnd* gl = kv::FindRenderBackEnd("gl");
    if (!gl || !gl->probe()) throw kv::Exception("No OpenGL context can be made for drawing");
    kv::SetPresentPacing(false);
    kv::TRef<kv::T3DEngine> engine = kv::RenderEngine(gl->name);
    if (!engine) throw kv::Exception("No OpenGL context can be made for drawing");
    auto device = kv::MakeRef<kv::TDrawDevice>(kv::TRect{0, 0, p.width, p.height});
    auto drawer = kv::MakeRef<kv::T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    drawer->SetCaptureMode(true);
    const auto kind = p.format == kv::TDecodeFormat::Rgba ? kv::TVideoFrame::Kind::Rgba : kv::TVideoFrame::Kind::Yuv;
    kv::TRef<kv::TVideoFrame> frame = drawer->CreateVideoFrame(p.width, p.height, kind);
    if (!frame || !source.GetFrame(n, *frame))
        throw kv::Exception("Frame " + std::to_string(n) + " of " + source.Name() + " cannot be decoded");
    // The lambda captures frame and p by reference. It runs only inside the Draw call below, while
    // both are still alive.
    auto item = kv::MakeRef<TFnItem>([&](kv::TDeviceDrawer& d) {
        d.Clear(0xFF000000u);
        kv::TVideoDrawParams params;
        d.DrawVideoFrame(*frame, {0, 0, 0}, {float(p.width), 0, 0}, {0, float(p.height), 0}, params);
    });
    if (!drawer->Draw(*item)) throw kv::Exception("The frame could not be drawn");
    WritePng(drawer->CapturedPixels(), out);
}

}  // namespace

// One name opens a file on disk. Two names open NAME inside the show SOURCE, and a third name is
// rejected. The properties are printed before any drawing, so they appear even when the frame
// fails.
int RunVideo(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    std::string out;
    int64_t frame = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--frame") {
            const std::string v = TakeValue(args, i);
            char* end = nullptr;
            // Base-10 parsing, where *end must reach the string's end. This rejects empty text,
            // trailing text such as "12x", and negative numbers.
            const long long n = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0) throw UsageError("--frame needs a frame number from 0");
            frame = n;
        } else if (args[i] == "-o") {
            out = TakeValue(args, i);
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw UsageError("unknown option " + args[i]);
        } else if (names.size() < 2) {
            names.push_back(args[i]);
        } else {
            throw UsageError("only SOURCE and NAME");
        }
    }
    if (names.empty()) throw UsageError("SOURCE is missing");
    // --frame and -o must be given together or both left out.
    if ((frame >= 0) != !out.empty()) throw UsageError("--frame and -o go together");

    kv::TRef<kv::TStream> stream;
    // The last name is the file path when it stands alone, or the video's name inside the show
    // when there are two.
    std::string name = names.back();
    kv::TRef<kv::TKvlShowLocator> show;
    if (names.size() == 2) {
        show = OpenShowOrFail(names[0]);
        stream = show->Accessor()->OpenStream(kv::VideoFileName(name));
        // A video missing from the show raises a file-open error with code 2.
        if (!stream) throw kv::EFileOpenError("Video not found: " + name, 2);
    } else {
        try {
            stream = kv::MakeRef<kv::TFileStreamEx>(name);
        } catch (const kv::EFileOpenError& e) {
            // The error is rethrown with the system's error text, keeping the original code.
            throw kv::EFileOpenError("Cannot open " + name + ": " + kv::SystemErrorText(e.Code()), e.Code());
        }
    }
    std::string error;
    kv::TRef<kv::TVideoSource> source = kv::OpenVideoSource(stream, name, error);
    if (!source) throw kv::Exception("Video load error: " + name + ": " + error);
    std::printf("%s\n", PropsJson(source->Props()).c_str());
    if (frame >= 0) DrawFrame(*source, frame, out);
    return kExitOk;
}

}  // namespace kvtool
