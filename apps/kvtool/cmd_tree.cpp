// kvtool tree SHOW --slide N --time MS [--json] [--hit X,Y]
// Builds slide N (1-based) of a show as the loader does, sets it to slide-local time MS and
// prints its object tree: one line per object, or JSON. Values are in their stored units
// (percent, degrees); corners are slide pixels after projection (top-left, top-right,
// bottom-right, bottom-left). --hit reports what a click at that slide pixel reaches.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"
#include "json_out.h"
#include "model/shadow_params.h"
#include "model/kvl_text.h"
#include "model/kvl_slide.h"
#include "model/show_slide_host.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

// Numbers rounded to 3 decimals without trailing zeros; broken ones as 0.
std::string Num(double v) {
    // NaN and infinity print as 0.
    if (!std::isfinite(v)) return "0";
    v = std::round(v * 1000) / 1000;
    // A value that rounds to negative zero compares equal to 0 here, so it prints "0" rather than
    // "-0". For example, -0.0004 gives "0".
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string KindText(const kv::TKvlObject& o) {
    // The kind None is printed as "Slide".
    return o.Kind() == kv::TKvlObjectKind::None ? "Slide" : std::string(kv::KvlObjectKindName(o.Kind()));
}
std::string ClassText(const kv::TKvlObject& o) {
    return std::string(kv::TKvlObject::ClassOfKind(o.Kind()));
}

void AppendAction(std::string& out, const kv::TKvlActionInfo& a) {
    if (a.IsNone()) {
        out += "null";
        return;
    }
    // Type and param are printed as integers, and the text as a JSON string.
    out += "{\"type\": " + std::to_string(a.Kind) + ", \"param\": " + std::to_string(a.Number) + ", \"text\": ";
    AppendJsonString(out, a.Text);
    out += "}";
}

bool Shown(const kv::TKvlObject& o) {
    // An object counts as visible only when it is visible itself and is not hidden through a
    // parent.
    return o.IsVisible() && !o.IsHiddenByParent();
}

void AppendTypes(std::string& out, const std::vector<std::string>& types) {
    out += "[";
    for (size_t i = 0; i < types.size(); ++i) {
        if (i) out += ", ";
        AppendJsonString(out, types[i]);
    }
    out += "]";
}

// The colour grading at the time: form 0 none, 1 volume tables, 2 strips; the filter types
// of tables A and B in the order they act. Only objects whose keyframes carry filters have
// one.
void AppendGrade(std::string& out, kv::TKvlObject& o) {
    const kv::TKvlObjectProps* props = o.Props();
    if (!props) return;
    bool filters = false;
    // The loop goes through every keyframe and does not stop early.
    for (const auto& k : props->KeyFrames()) filters = filters || !k->FilterObjects().empty();
    if (!filters) return;
    // UpdateGrading runs only for objects whose keyframes carry filters. For all others, the
    // "grade" key is left out of the JSON.
    const kv::TColorGradeState& g = o.UpdateGrading();
    const auto& wrappers = o.Grading().Wrappers();
    // g.a and g.b index the wrappers. A negative index means that table has no filters, which
    // gives an empty list.
    auto types = [&](int key) {
        return key >= 0 ? kv::TKvlColorGrading::FilterTypes(wrappers[size_t(key)].chain.get())
                        : std::vector<std::string>();
    };
    out += ", \"grade\": {\"form\": " + std::to_string(int(g.mode)) + ", \"t\": " + Num(g.t) + ", \"a\": ";
    AppendTypes(out, types(g.a));
    out += ", \"b\": ";
    AppendTypes(out, types(g.b));
    out += "}";
}

// Writes one object as JSON with a fixed key order, calling itself for each child so that children
// nest inside their parent.
void AppendObject(std::string& out, kv::TKvlObject& o) {
    out += "{\"kind\": ";
    AppendJsonString(out, KindText(o));
    out += ", \"class\": ";
    AppendJsonString(out, ClassText(o));
    out += ", \"guid\": ";
    AppendJsonString(out, o.Guid());
    out += ", \"alive\": " + std::string(o.IsAlive() ? "true" : "false");
    out += ", \"visible\": " + std::string(Shown(o) ? "true" : "false");
    out += ", \"opacity\": " + Num(o.Opacity());
    out += ", \"pos\": [" + Num(o.PosX()) + ", " + Num(o.PosY()) + ", " + Num(o.PosZ()) + "]";
    out += ", \"scale\": [" + Num(o.ScaleX()) + ", " + Num(o.ScaleY()) + "]";
    out += ", \"angle\": [" + Num(o.Angle()) + ", " + Num(o.AngleX()) + ", " + Num(o.AngleY()) + "]";
    out += ", \"center\": [" + Num(o.CenterX()) + ", " + Num(o.CenterY()) + "]";
    out += ", \"size\": [" + Num(o.Size().w) + ", " + Num(o.Size().h) + "]";
    out += ", \"corners\": [";
    // The corners print in the order ScreenCorners returns them.
    const auto corners = o.ScreenCorners();
    for (size_t i = 0; i < corners.size(); ++i) {
        if (i) out += ", ";
        out += "[" + Num(corners[i].x) + ", " + Num(corners[i].y) + "]";
    }
    out += "], \"action\": ";
    AppendAction(out, o.Action());
    AppendGrade(out, o);
    // "shadow" appears only when ShadowParams yields a value.
    if (const auto shadow = o.ShadowParams()) {
        out += ", \"shadow\": ";
        AppendJsonString(out, kv::ShadowPictureName(*shadow));
    }
    if (const auto* text = dynamic_cast<const kv::TKvlText*>(&o)) {
        // The lines as shown (macros replaced) and the picture they were drawn into.
        out += ", \"lines\": [";
        // When the lines with macros replaced are empty, the raw lines are printed instead.
        const auto& lines = text->Lines().empty() ? text->RawLines() : text->Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) out += ", ";
            AppendJsonString(out, lines[i]);
        }
        out += "], \"picture\": ";
        // A rasterized text reports its ImageName, and any other text reports its PictureName.
        AppendJsonString(out, text->Rasterize() ? text->ImageName() : text->PictureName());
    }
    out += ", \"children\": [";
    for (int i = 0; i < o.ChildCount(); ++i) {
        if (i) out += ", ";
        AppendObject(out, *o.Child(i));
    }
    out += "]}";
}

// Text form: one line per object, indented two spaces per level of depth. An action is printed
// only when its text is not empty.
void AppendLines(std::string& out, const kv::TKvlObject& o, int indent) {
    out.append(size_t(indent) * 2, ' ');
    out += KindText(o) + " " + ClassText(o) + " " + o.Guid();
    out += o.IsAlive() ? " alive" : " dead";
    out += Shown(o) ? " visible" : " hidden";
    out += " opacity=" + Num(o.Opacity());
    out += " pos=" + Num(o.PosX()) + "," + Num(o.PosY()) + "," + Num(o.PosZ());
    out += " size=" + Num(o.Size().w) + "x" + Num(o.Size().h);
    const auto c = o.ScreenCorners();
    out += " corners=";
    for (size_t i = 0; i < c.size(); ++i) out += (i ? " " : "") + Num(c[i].x) + "," + Num(c[i].y);
    if (!o.ActionText().empty()) out += " action=" + o.ActionText();
    out += "\n";
    for (int i = 0; i < o.ChildCount(); ++i) AppendLines(out, *o.Child(i), indent + 1);
}

}  // namespace

// Options are parsed, and then the show, the slide's project section and its timing are opened.
// The slide is built with a host, set to the given time and optionally hit-tested. The tree is
// then printed as text or JSON.
int RunTree(const std::vector<std::string>& args) {
    std::string show_path;
    double slide_number = 0, time = 0;
    bool has_slide = false, has_time = false, json = false, has_hit = false;
    double hit_x = 0, hit_y = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--slide") {
            has_slide = ParseNumber(TakeValue(args, i), slide_number);
            // The slide number must be a whole number from 1 to 2147483647, so the int cast
            // further down keeps its value.
            if (!has_slide || slide_number < 1 || slide_number > 2147483647 || slide_number != std::floor(slide_number))
                throw UsageError("--slide needs a slide number from 1");
        } else if (a == "--time") {
            // Any number is taken as the time, including a negative one.
            has_time = ParseNumber(TakeValue(args, i), time);
            if (!has_time) throw UsageError("--time needs a number of milliseconds");
        } else if (a == "--json") {
            json = true;
        } else if (a == "--hit") {
            const std::string v = TakeValue(args, i);
            // The value is split at the first comma. For example, "120,40" gives x = 120 and y =
            // 40.
            const size_t comma = v.find(',');
            if (comma == std::string::npos || !ParseNumber(v.substr(0, comma), hit_x) ||
                !ParseNumber(v.substr(comma + 1), hit_y))
                throw UsageError("--hit needs X,Y in slide pixels");
            has_hit = true;
        } else {
            // Every other argument is handed to TakeShowPath.
            TakeShowPath(a, show_path);
        }
    }
    if (show_path.empty()) throw UsageError("SHOW is missing");
    if (!has_slide) throw UsageError("--slide is missing");
    if (!has_time) throw UsageError("--time is missing");

    auto show = OpenShowOrFail(show_path);
    kv::TIniFile* project = show->Project();
    if (!project) throw kv::Exception("The show has no project");
    // The show's timeline gives the slide its start, end and transitions.
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    // The 1-based slide number becomes a 0-based index.
    const int index = int(slide_number) - 1;
    const int count = source->SlideCount();
    if (count <= 0) throw kv::Exception("No Slides in Presentation");
    kv::TIniSection* section = project->Section("Slide" + std::to_string(index + 1));
    // The slide must both be within the timeline's count and have a "SlideN" section in the
    // project.
    if (index >= count || !section)
        throw kv::Exception("No slide " + std::to_string(index + 1) + " in the show (" + std::to_string(count) + " slides)");

    const double width = source->Options().design_width;
    const double height = source->Options().design_height;
    // The design size must be positive in both directions.
    if (height <= 0 || width <= 0) throw kv::Exception("ZeroSize of Presentation!");
    const kv::TSlideTiming timing = source->SlideTiming(index);

    // The host gets its own clone of the show's accessor, plus the buttons path and the slide
    // count.
    kv::TShowSlideHost host(show->Accessor()->Clone(), source->Options().path_to_buttons, source->SlideCount());
    host.SetSlideSize({width, height});
    auto slide = kv::MakeRef<kv::TKvlSlide>(&host);
    // The slide is loaded from the project's Main, SlideN and Times sections, together with the
    // timing taken from the timeline.
    slide->Load(project->Section("Main"), *section, project->Section("Times"), timing, index, {width, height});
    slide->SetTime(true, time);

    kv::TKvlHitResult hit;
    if (has_hit) {
        // A move, a press and a release at the same point make up one click. Only the result of
        // the release is kept.
        slide->HitTestAt(kv::kMouseMove, hit_x, hit_y, 0);
        slide->HitTestAt(kv::kMouseDown, hit_x, hit_y, 1);
        hit = slide->HitTestAt(kv::kMouseUp, hit_x, hit_y, 0);
    }

    std::string out;
    // In JSON, the whole tree is one object: slide, time, size, objects, and "hit" when --hit was
    // given. "hit" is null when the click reached nothing.
    if (json) {
        out += "{\"slide\": " + std::to_string(index + 1) + ", \"time\": " + Num(time);
        out += ", \"size\": [" + Num(width) + ", " + Num(height) + "], \"objects\": [";
        for (int i = 0; i < slide->ChildCount(); ++i) {
            if (i) out += ", ";
            AppendObject(out, *slide->Child(i));
        }
        out += "]";
        if (has_hit) {
            out += ", \"hit\": ";
            if (hit.object) {
                out += "{\"kind\": ";
                AppendJsonString(out, KindText(*hit.object));
                out += ", \"guid\": ";
                AppendJsonString(out, hit.object->Guid());
                out += ", \"action\": ";
                AppendAction(out, hit.action);
                out += "}";
            } else {
                out += "null";
            }
        }
        out += "}\n";
    } else {
        // The text form starts with a header line. Top-level objects are indented one level below
        // it.
        out += "Slide " + std::to_string(index + 1) + " at " + Num(time) + " ms, " + Num(width) + "x" + Num(height) + "\n";
        for (int i = 0; i < slide->ChildCount(); ++i) AppendLines(out, *slide->Child(i), 1);
        if (has_hit) {
            if (hit.object) {
                out += "hit: " + KindText(*hit.object) + " " + hit.object->Guid();
                out += " action " + std::to_string(hit.action.Kind) + " " + std::to_string(hit.action.Number) + " " +
                       hit.action.Text + "\n";
            } else {
                out += "hit: nothing\n";
            }
        }
    }
    // The output is built in full first and then written with a single fwrite.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return kExitOk;
}

}  // namespace kvtool
