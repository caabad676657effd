/*
 * Builds, once, the fixed catalogue of transition kinds that kvtool describes. Each entry has a
 * type number looked up by name in kv::TransitionKinds, its keys with default values, and variants
 * that explain the options. Options turns a list of meanings into variants whose value has a
 * single '1' at the meaning's position, so the order of the meanings sets the character positions.
 * EffectCatalog keeps the result in a static, and FindEffectEntry searches it through
 * kv::SameName.
 */
#include "effect_catalog.h"

#include "config/case_fold.h"
#include "effects/transition_kinds.h"

namespace kvtool {

namespace {

// An option string of n characters with only character i set.
std::string OneOf(size_t n, size_t i) {
    // Example: OneOf(4, 1) gives "0100". i must be below n, or the write is out of range.
    std::string s(n, '0');
    s[i] = '1';
    return s;
}

// Meaning i gets the string with only character i set. For kFourWay this yields "1000" from the
// bottom, "0100" from the right, "0010" from the left and "0001" from the top.
std::vector<EffectVariant> Options(const std::string& key, const std::vector<std::string>& meanings) {
    std::vector<EffectVariant> v;
    for (size_t i = 0; i < meanings.size(); ++i) v.push_back({key, OneOf(meanings.size(), i), meanings[i]});
    return v;
}

// a is taken by value, so b can be appended and the result returned without touching the caller's
// vector.
std::vector<EffectVariant> Join(std::vector<EffectVariant> a, const std::vector<EffectVariant>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kFourWay = {"from the bottom", "from the right", "from the left", "from the top"};

std::vector<EffectEntry> Build() {
    std::vector<EffectEntry> c;
    // A name missing from kv::TransitionKinds gives type 0.
    auto type = [](const char* name) {
        for (const kv::TTransitionKind& k : kv::TransitionKinds())
            if (k.name == name) return int(k.type);
        return 0;
    };
    c.push_back({"dissolve", type("dissolve"), {{"checked", "1"}}, {{"checked", "1", "cross-fade"}}});
    // The default direction "000010000" sets character 4 of 9, which is "clock from twelve
    // o'clock" in the list below. The default action "10" is forward.
    c.push_back({"hourhand",
                 type("hourhand"),
                 {{"action", "10"}, {"direction", "000010000"}, {"offset", "0"}, {"smoothline", "0.35"}},
                 Join(Options("action", {"forward", "backward (the clock mirrored)"}),
                      Options("direction", {"broom hinged at the top-left corner", "broom hinged at the top",
                                            "broom hinged at the top-right corner", "broom hinged at the left",
                                            "clock from twelve o'clock", "broom hinged at the right",
                                            "broom hinged at the bottom-left corner", "broom hinged at the bottom",
                                            "broom hinged at the bottom-right corner"}))});
    // The defaults "01" and "100" select "opens from the centre" and circle.
    c.push_back({"shapes",
                 type("shapes"),
                 {{"action", "01"}, {"direction", "100"}, {"centerx", "50"}, {"centery", "50"}, {"smoothline", "0"}},
                 Join(Options("action", {"closes onto the centre", "opens from the centre"}),
                      Options("direction", {"circle", "rhombus", "square"}))});
    // The default "00001000" sets character 4, which is "horizontal band opens".
    c.push_back({"gates",
                 type("gates"),
                 {{"direction", "00001000"}, {"smoothline", "0"}},
                 Options("direction", {"horizontal band closes", "vertical band closes",
                                       "diagonal band closes from the top-left and bottom-right",
                                       "diagonal band closes from the top-right and bottom-left",
                                       "horizontal band opens", "vertical band opens",
                                       "diagonal band opens towards the top-left and bottom-right",
                                       "diagonal band opens towards the top-right and bottom-left"})});
    // The default "01000000" is "from the right edge".
    c.push_back({"page",
                 type("page"),
                 {{"direction", "01000000"}, {"smoothline", "0"}},
                 Options("direction", {"from the bottom-right corner", "from the right edge", "from the top-right corner",
                                       "from the bottom edge", "from the top edge", "from the bottom-left corner",
                                       "from the left edge", "from the top-left corner"})});
    // Only one variant is listed; cols, rows, appearence and seed keep their defaults.
    c.push_back({"mosaic",
                 type("mosaic"),
                 {{"checked", "1"}, {"cols", "1"}, {"rows", "1"}, {"appearence", "0"}, {"seed", "0"}},
                 {{"checked", "1", "cells appear in a seeded random order"}}});
    // The default "0100" is "from the right" in kFourWay; slide uses the same strings.
    c.push_back({"push", type("push"), {{"direction", "0100"}}, Options("direction", kFourWay)});
    c.push_back({"slide", type("slide"), {{"direction", "0100"}}, Options("direction", kFourWay)});
    // The curl's direction is a number whose bits name where the page starts to roll, row
    // by row over the frame.
    const char* const kCurlFrom[8] = {"from the top-left corner",    "from the top edge",
                                      "from the top-right corner",   "from the left edge",
                                      "from the right edge",         "from the bottom-left corner",
                                      "from the bottom edge",        "from the bottom-right corner"};
    std::vector<EffectVariant> curl_dirs;
    // Here the values are decimal numbers rather than option strings. bit 0 gives 1<<7 = 128,
    // "from the top-left corner", and bit 7 gives 1, "from the bottom-right corner", so the
    // default "128" below is top-left.
    for (int bit = 0; bit < 8; ++bit) curl_dirs.push_back({"direction", std::to_string(1 << (7 - bit)), kCurlFrom[bit]});
    c.push_back({"curling",
                 type("curling"),
                 {{"action", "10"},
                  {"direction", "128"},
                  {"usecolor", "0"},
                  {"usevolume", "0"},
                  {"pipe", "1"},
                  {"color", "#000000"},
                  {"radius", "0"},
                  {"3dvolume", "0.125"}},
                 Join(Options("action", {"rolls the outgoing page away", "unrolls the incoming page from the same side"}),
                      curl_dirs)});
    // The default "0100" turns about the right edge.
    c.push_back({"flip",
                 type("flip"),
                 {{"direction", "0100"}, {"spin_center", "0"}, {"nonlinear_speed", "0"}, {"3dvolume", "0.5"}},
                 Options("direction", {"turns about the bottom edge", "turns about the right edge",
                                       "turns about the left edge", "turns about the top edge"})});
    // The default "0100" brings the new slide from behind on the right.
    c.push_back({"swap",
                 type("swap"),
                 {{"direction", "0100"}, {"depth", "4"}, {"distance", "1"}, {"angle", "60"}},
                 Options("direction", {"the new slide comes from behind at the bottom",
                                       "the new slide comes from behind on the right",
                                       "the new slide comes from behind on the left",
                                       "the new slide comes from behind at the top"})});
    return c;
}

}  // namespace

// The catalogue is built on the first call; later calls return the same vector.
const std::vector<EffectEntry>& EffectCatalog() {
    static const std::vector<EffectEntry> catalog = Build();
    return catalog;
}

// The first match in catalogue order wins. The returned pointer refers into the static catalogue,
// and nullptr means no kind has that name.
const EffectEntry* FindEffectEntry(const std::string& name) {
    for (const EffectEntry& e : EffectCatalog())
        if (kv::SameName(e.name, name)) return &e;
    return nullptr;
}

}  // namespace kvtool
