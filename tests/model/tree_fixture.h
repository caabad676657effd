/*
 * Test doubles for the object-tree tests. BuildSlide loads a one-section INI document into a slide
 * hosted by TestHost. TestHost logs every picture name the slide opens and hands back pixel-less
 * images sized from a table. RecordingDrawer turns each draw call into one text line so tests can
 * compare call sequences. It can also throw on a chosen line prefix to mimic a device failure
 * mid-draw.
 */
#pragma once
// Shared by the object-tree tests: slides built from INI text, a host with pictures of
// chosen sizes, and a drawer that records what the objects ask for.

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/ini.h"
#include "image/bitmap_store.h"
#include "model/kvl_slide.h"
#include "model/null_drawer.h"

namespace kvtest {

// A picture of a size, without pixels (layout only).
class SizedStore : public kv::TBitmapStore {
public:
    SizedStore(int w, int h) : kv::TBitmapStore(w, h) {}
};

class TestHost : public kv::TKvlSlideHost {
public:
    // Every request is logged in order, including repeats. Names missing from the size table get
    // 100 x 50.
    kv::TRef<kv::TImage> OpenImage(const std::string& name, int) override {
        opened.push_back(name);
        auto it = sizes.find(name);
        const auto size = it != sizes.end() ? it->second : std::pair<int, int>{100, 50};
        return kv::MakeRef<kv::TImage>(kv::MakeRef<SizedStore>(size.first, size.second), name);
    }
    // Every slide gets the same answer, so a test flips one flag to make all slides unwanted.
    bool IsSlideWanted(const kv::TKvlSlide&) const override { return wanted; }

    std::map<std::string, std::pair<int, int>> sizes;
    std::vector<std::string> opened;
    bool wanted = true;
};

// Records every operation as one line: "Box color=ff0000ff gradient=0 ...".
class RecordingDrawer : public kv::TNullDrawer {
public:
    // The log keeps only the x and y parts of the position and both axes, plus the opacity and
    // source rectangle.
    void DrawImage(kv::TImage& image, const kv::TVec3& p, const kv::TImageDrawParams& params, const kv::TVec3& ax,
                   const kv::TVec3& ay) override {
        std::ostringstream s;
        s << "Image " << image.Name() << " at " << p.x << "," << p.y << " x=" << ax.x << "," << ax.y << " y=" << ay.x
          << "," << ay.y << " opacity=" << params.opacity << " src=" << params.src_left << "," << params.src_top
          << "," << params.src_right << "," << params.src_bottom;
        Record(s.str());
    }
    void PrepareImage(kv::TImage& image, const kv::TImageDrawParams&) override { Record("Prepare " + image.Name()); }
    void ReleaseImage(kv::TImage& image) override { Record("Release " + image.Name()); }
    // The logged size is the x axis's x length by the y axis's y length. Both colours are written
    // in hex and the stream goes back to decimal for the rest.
    void DrawBox(const kv::TVec3& p, const kv::TVec3& ax, const kv::TVec3& ay, const kv::TBoxDrawParams& b) override {
        std::ostringstream s;
        s << "Box at " << p.x << "," << p.y << " size=" << ax.x << "x" << ay.y << " color=" << std::hex << b.color
          << " color2=" << b.color2 << std::dec << " gradient=" << b.gradient << " opacity=" << b.opacity;
        Record(s.str());
    }
    void DrawBorder(const kv::TVec3&, const kv::TVec3&, const kv::TVec3&, float width,
                    const kv::TBoxDrawParams& b) override {
        std::ostringstream s;
        s << "Border width=" << width << " color=" << std::hex << b.color;
        Record(s.str());
    }
    // The mask's calls are logged before the content's and nested between the "{" and "}" lines. A
    // failure inside either one stops the log there.
    void DrawMasked(kv::TDrawItem& content, kv::TDrawItem& mask, double opacity, kv::TImage*) override {
        std::ostringstream s;
        s << "Masked opacity=" << opacity << " {";
        Record(s.str());
        Record("mask:");
        mask.Draw(*this);
        Record("content:");
        content.Draw(*this);
        Record("}");
    }

    // The failure test runs before the push, so a line that throws is never recorded. rfind at
    // position 0 is a starts-with check.
    void Record(const std::string& line) {
        if (fail_on && line.rfind(fail_on_prefix, 0) == 0) throw std::runtime_error("device failure");
        calls.push_back(line);
    }

    std::vector<std::string> calls;
    bool fail_on = false;
    std::string fail_on_prefix;
};

// Holds the parsed document next to the slide built from one of its sections.
struct SlideDoc {
    kv::TRef<kv::TIniFile> doc;
    kv::TRef<kv::TKvlSlide> slide;
};

// A slide from the lines of its section (CR LF added), 640 x 480, 0 to 5000 ms.
inline SlideDoc BuildSlide(kv::TKvlSlideHost& host, const std::string& section_lines,
                           kv::TSlideTiming timing = {0, 5000, 0, 0}, kv::TSizeD design = {640, 480}) {
    // The section header is prepended, so the caller's lines supply their own line breaks. The
    // host is passed by address and must outlive the slide.
    SlideDoc s;
    s.doc = kv::MakeRef<kv::TIniFile>();
    s.doc->LoadFromUtf8("[Slide1]\n" + section_lines);
    s.slide = kv::MakeRef<kv::TKvlSlide>(&host);
    s.slide->Load(nullptr, *s.doc->Section("Slide1"), nullptr, timing, 0, design);
    return s;
}

}  // namespace kvtest
