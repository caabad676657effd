#include "effects/transition_kinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "config/ini.h"
#include "effects/effect_prop.h"
#include "effects/kvl_effect.h"
#include "effects/kvl_filter.h"
#include "model/color_value.h"

namespace kv {

namespace {

// Direction strings of the four-way kinds list the directions in this order.
constexpr std::array<int, 4> kFourWayOrder = {1, 0, 2, 3};

// Appends count flags from an option string; missing characters give no flag.
void AppendFlags(std::vector<bool>& flags, const std::string& text, int count) {
    for (int i = 0; i < count; ++i) flags.push_back(size_t(i) < text.size() && text[size_t(i)] == '1');
}

void AppendFourWay(std::vector<bool>& flags, const std::string& text) {
    for (int k : kFourWayOrder) flags.push_back(size_t(k) < text.size() && text[size_t(k)] == '1');
}

// Eight flags from the bits of a number, highest bit first.
void AppendBits(std::vector<bool>& flags, int32_t value) {
    for (int bit = 7; bit >= 0; --bit) flags.push_back(((value >> bit) & 1) != 0);
}

std::string Text(const TEffectProp& prop, std::string_view key) {
    return prop.GetValue(key).value_or("");
}

// A real number; unreadable or not finite: the default.
double ReadReal(const TEffectProp& prop, std::string_view key, double def) {
    const double v = prop.GetNumber(key, def);
    return std::isfinite(v) ? v : def;
}

int32_t ReadInt(const TEffectProp& prop, std::string_view key, int32_t def) {
    const std::optional<std::string> value = prop.GetValue(key);
    return value ? ParseIniInteger(*value).value_or(def) : def;
}

// A project colour as 0xRRGGBB; a decimal number is written with blue in the lowest byte
// here. Unreadable: black.
int32_t ReadColor(const TEffectProp& prop, std::string_view key) {
    return int32_t(ParseColorValue(Text(prop, key), 0, TDecimalColorOrder::BlueLow) & 0xFFFFFFu);
}

int32_t CountSet(const std::vector<bool>& flags, int32_t from, int32_t count) {
    return int32_t(std::count(flags.begin() + from, flags.begin() + from + count, true));
}

// ---- parse, one a kind

void ParseChecked(const TEffectProp& prop, TEffectFields& f) {
    f.flags = {prop.GetChecked("checked", true)};
}

void ParseHourHand(const TEffectProp& prop, TEffectFields& f) {
    f.actions = 2;
    f.directions = 9;
    AppendFlags(f.flags, Text(prop, "action"), 2);
    AppendFlags(f.flags, Text(prop, "direction"), 9);
    // The pivot stands on or beyond the edge, never inside.
    f.params = THourHandParams{std::max(ReadReal(prop, "offset", 0), 0.0)};
    f.smoothing = ReadReal(prop, "smoothline", 0.35);
}

void ParseShapes(const TEffectProp& prop, TEffectFields& f) {
    f.actions = 2;
    f.directions = 3;
    AppendFlags(f.flags, Text(prop, "action"), 2);
    AppendFlags(f.flags, Text(prop, "direction"), 3);
    f.params = TShapesParams{ReadInt(prop, "centerx", 50), ReadInt(prop, "centery", 50)};
    f.smoothing = ReadReal(prop, "smoothline", 0);
}

void ParseEightWay(const TEffectProp& prop, TEffectFields& f) {
    f.directions = 8;
    AppendFlags(f.flags, Text(prop, "direction"), 8);
    f.smoothing = ReadReal(prop, "smoothline", 0);
}

void ParseMosaic(const TEffectProp& prop, TEffectFields& f) {
    f.flags = {prop.GetChecked("checked", true)};
    // A grid is one random value a cell: hostile sizes must not take unbounded memory.
    TMosaicParams m;
    m.cols = std::clamp(ReadInt(prop, "cols", 1), 1, effect_param::kMaxMosaicCells);
    m.rows = std::clamp(ReadInt(prop, "rows", 1), 1, effect_param::kMaxMosaicCells);
    m.appearance = std::max(ReadInt(prop, "appearence", 0), 0);
    f.params = m;
}

void ParseFourWay(const TEffectProp& prop, TEffectFields& f) {
    f.directions = 4;
    AppendFourWay(f.flags, Text(prop, "direction"));
}

void ParseCurling(const TEffectProp& prop, TEffectFields& f) {
    f.actions = 2;
    f.directions = 8;
    AppendFlags(f.flags, Text(prop, "action"), 2);
    AppendBits(f.flags, ReadInt(prop, "direction", 0));
    TCurlingParams c;
    c.use_color = prop.GetChecked("usecolor", false);
    c.use_volume = prop.GetChecked("usevolume", false);
    f.flags.push_back(c.use_color);
    f.flags.push_back(c.use_volume);
    c.pipe = ReadInt(prop, "pipe", 1);
    c.color = ReadColor(prop, "color");
    c.radius = ReadReal(prop, "radius", 0);
    c.volume = ReadReal(prop, "3dvolume", 0.125);
    f.params = c;
}

void ParseFlip(const TEffectProp& prop, TEffectFields& f) {
    ParseFourWay(prop, f);
    TFlipParams p;
    p.spin_center = prop.GetChecked("spin_center", false);
    p.nonlinear_speed = prop.GetChecked("nonlinear_speed", false);
    p.volume = ReadReal(prop, "3dvolume", 0.5);
    f.flags.push_back(p.spin_center);
    f.flags.push_back(p.nonlinear_speed);
    f.params = p;
}

void ParseSwap(const TEffectProp& prop, TEffectFields& f) {
    ParseFourWay(prop, f);
    f.params =
        TSwapParams{ReadReal(prop, "depth", 4), ReadReal(prop, "distance", 1), ReadReal(prop, "angle", 60)};
}

// ---- variants

// One variant when the kind is switched on ("checked").
int32_t CheckedVariants(const TKvlEffect& e) {
    return e.Flag(0) ? 1 : 0;
}

// Every allowed action with every allowed direction (or every direction, without actions).
int32_t OptionVariants(const TKvlEffect& e) {
    const int32_t directions = CountSet(e.Flags(), e.ActionCount(), e.DirectionCount());
    return e.ActionCount() ? CountSet(e.Flags(), 0, e.ActionCount()) * directions : directions;
}

// ---- filters

// Every built-in kind draws through the effect factory's filters.
TRef<TTransitionFilter> Through(const TKvlEffect& effect) {
    return MakeRef<TKvlFilter>(TRef<TKvlEffect>::Share(const_cast<TKvlEffect*>(&effect)));
}

const std::array<TTransitionKind, 11> kKinds = {{
    {"dissolve", TEffectType::kDissolve, ParseChecked, CheckedVariants, Through},
    {"hourhand", TEffectType::kHourHand, ParseHourHand, OptionVariants, Through},
    {"shapes", TEffectType::kShapes, ParseShapes, OptionVariants, Through},
    {"gates", TEffectType::kGates, ParseEightWay, OptionVariants, Through},
    {"page", TEffectType::kPage, ParseEightWay, OptionVariants, Through},
    {"mosaic", TEffectType::kMosaic, ParseMosaic, CheckedVariants, Through},
    {"push", TEffectType::kPush, ParseFourWay, OptionVariants, Through},
    {"slide", TEffectType::kSlide, ParseFourWay, OptionVariants, Through},
    {"curling", TEffectType::kCurling, ParseCurling, OptionVariants, Through},
    {"flip", TEffectType::kFlip, ParseFlip, OptionVariants, Through},
    {"swap", TEffectType::kSwap, ParseSwap, OptionVariants, Through},
}};

}  // namespace

std::span<const TTransitionKind> TransitionKinds() {
    return kKinds;
}

const TTransitionKind* TransitionKindOf(TEffectType type) {
    for (const TTransitionKind& k : kKinds)
        if (k.type == type) return &k;
    return nullptr;
}

}  // namespace kv
