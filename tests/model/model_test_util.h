#pragma once
// Builds property sets from INI text for the model tests.

#include <string>

#include "config/ini.h"
#include "model/object_props.h"

namespace kvtest {

// "object KeyPoint" ... "end" with Time, optional Origin and grps, and the given lines.
inline std::string KeyPoint(int time, const std::string& lines, const std::string& origin = {},
                            int grps = -1) {
    std::string s = "object KeyPoint\nTime=" + std::to_string(time) + "\n";
    if (!origin.empty()) s += "Origin=" + origin + "\n";
    if (grps >= 0) s += "grps=" + std::to_string(grps) + "\n";
    return s + lines + "end\n";
}

// "object Mod" with dst and fn, plus extra lines.
inline std::string Mod(const std::string& dst, const std::string& fn, const std::string& lines = {}) {
    return "object Mod\ndst=" + dst + "\nfn=" + fn + "\n" + lines + "end\n";
}

// A slide section holding one object of `kind` with the given body; the slide's root set
// and the object's set.
struct SlideFixture {
    kv::TRef<kv::TIniFile> doc = kv::MakeRef<kv::TIniFile>();
    kv::TRef<kv::TKvlObjectProps> root = kv::MakeRef<kv::TKvlObjectProps>();

    kv::TKvlObjectProps* Load(const std::string& kind, const std::string& body,
                              kv::TKvlAnchorDurations anchors = {3000, 500, 500},
                              const std::string& slide_lines = {}) {
        doc->LoadFromUtf8("[Slide1]\n" + slide_lines + "object " + kind + "\nGUID=obj1\n" + body + "end\n");
        kv::TIniSection* s = doc->Section("Slide1");
        root->Load(*s, anchors, kv::TKvlTimeScale::Read(*s));
        return root->Children().empty() ? nullptr : root->Children()[0].get();
    }
};

}  // namespace kvtest
