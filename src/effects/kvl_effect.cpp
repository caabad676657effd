#include "effects/kvl_effect.h"

#include <algorithm>
#include <array>

#include "config/case_fold.h"
#include "config/ini.h"
#include "effects/effect_prop.h"
#include "model/color_value.h"

namespace kv {

namespace {

struct TKindName {
    std::string_view name;
    TEffectType type;
};

// One line per built-in kind.
constexpr std::array<TKindName, 11> kKinds = {{
    {"dissolve", TEffectType::kDissolve},
    {"hourhand", TEffectType::kHourHand},
    {"shapes", TEffectType::kShapes},
    {"gates", TEffectType::kGates},
    {"page", TEffectType::kPage},
    {"mosaic", TEffectType::kMosaic},
    {"push", TEffectType::kPush},
    {"slide", TEffectType::kSlide},
    {"curling", TEffectType::kCurling},
    {"flip", TEffectType::kFlip},
    {"swap", TEffectType::kSwap},
}};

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

int32_t ReadInt(const TEffectProp& prop, std::string_view key, int32_t def) {
    const std::optional<std::string> value = prop.GetValue(key);
    return value ? ParseIniInteger(*value).value_or(def) : def;
}

// A project colour as 0xRRGGBB; a decimal number is written with blue in the lowest byte
// here. Unreadable: black.
int32_t ReadColor(const TEffectProp& prop, std::string_view key) {
    const std::string text = prop.GetValue(key).value_or("");
    return int32_t(ParseColorValue(text, 0, TDecimalColorOrder::BlueLow) & 0xFFFFFFu);
}

int32_t CountSet(const std::vector<bool>& flags, int32_t from, int32_t count) {
    return int32_t(std::count(flags.begin() + from, flags.begin() + from + count, true));
}

}  // namespace

TEffectType TKvlEffect::TypeOfName(std::string_view name) {
    for (const TKindName& k : kKinds)
        if (SameName(name, k.name)) return k.type;
    return TEffectType::kCustom;
}

TRef<TKvlEffect> TKvlEffect::CreateCustom(const TIniObject* section) {
    TRef<TKvlEffect> e = TRef<TKvlEffect>::Adopt(new TKvlEffect(TEffectType::kCustom));
    e->flags_ = {true};
    e->section_ = TRef<TIniObject>::Share(const_cast<TIniObject*>(section));
    return e;
}

TRef<TKvlEffect> TKvlEffect::Create(const TEffectProp& prop) {
    namespace p = effect_param;
    const TEffectType type = TypeOfName(prop.GetName());
    if (type == TEffectType::kCustom) {
        for (const TIniObject* child : prop.Definition().Objects())
            if (child->ReadFlag("checked", false)) return CreateCustom(child);
        return CreateCustom(nullptr);
    }
    TRef<TKvlEffect> e = TRef<TKvlEffect>::Adopt(new TKvlEffect(type));
    auto text = [&](std::string_view key) { return prop.GetValue(key).value_or(""); };
    auto smoothline = [&](double def) { e->smoothing_ = prop.GetNumber("smoothline", def); };
    switch (type) {
        case TEffectType::kDissolve:
            e->flags_ = {prop.GetChecked("checked", true)};
            break;
        case TEffectType::kHourHand:
            e->actions_ = 2;
            e->directions_ = 9;
            AppendFlags(e->flags_, text("action"), 2);
            AppendFlags(e->flags_, text("direction"), 9);
            e->floats_ = {prop.GetNumber("offset", 0)};
            smoothline(0.35);
            break;
        case TEffectType::kShapes:
            e->actions_ = 2;
            e->directions_ = 3;
            AppendFlags(e->flags_, text("action"), 2);
            AppendFlags(e->flags_, text("direction"), 3);
            e->ints_ = {ReadInt(prop, "centerx", 50), ReadInt(prop, "centery", 50)};
            smoothline(0);
            break;
        case TEffectType::kGates:
        case TEffectType::kPage:
            e->directions_ = 8;
            AppendFlags(e->flags_, text("direction"), 8);
            smoothline(0);
            break;
        case TEffectType::kMosaic:
            e->flags_ = {prop.GetChecked("checked", true)};
            // A grid is one random value a cell: hostile sizes must not take unbounded memory.
            e->ints_ = {std::clamp(ReadInt(prop, "cols", 1), 1, p::kMaxMosaicCells),
                        std::clamp(ReadInt(prop, "rows", 1), 1, p::kMaxMosaicCells),
                        std::max(ReadInt(prop, "appearence", 0), 0), 0};
            break;
        case TEffectType::kPush:
        case TEffectType::kSlide:
            e->directions_ = 4;
            AppendFourWay(e->flags_, text("direction"));
            break;
        case TEffectType::kCurling:
            e->actions_ = 2;
            e->directions_ = 8;
            AppendFlags(e->flags_, text("action"), 2);
            AppendBits(e->flags_, ReadInt(prop, "direction", 0));
            e->flags_.push_back(prop.GetChecked("usecolor", false));
            e->flags_.push_back(prop.GetChecked("usevolume", false));
            e->ints_ = {ReadInt(prop, "pipe", 1), ReadColor(prop, "color")};
            e->floats_ = {prop.GetNumber("radius", 0), prop.GetNumber("3dvolume", 0.125)};
            break;
        case TEffectType::kFlip:
            e->directions_ = 4;
            AppendFourWay(e->flags_, text("direction"));
            e->flags_.push_back(prop.GetChecked("spin_center", false));
            e->flags_.push_back(prop.GetChecked("nonlinear_speed", false));
            e->floats_ = {prop.GetNumber("3dvolume", 0.5)};
            break;
        case TEffectType::kSwap:
            e->directions_ = 4;
            AppendFourWay(e->flags_, text("direction"));
            e->floats_ = {prop.GetNumber("depth", 4), prop.GetNumber("distance", 1),
                          prop.GetNumber("angle", 60)};
            break;
        case TEffectType::kCustom:
            break;
    }
    if (e->VariantCount() == 0) return nullptr;
    return e;
}

int32_t TKvlEffect::VariantCount() const {
    switch (type_) {
        case TEffectType::kDissolve:
        case TEffectType::kMosaic:
            return Flag(0) ? 1 : 0;
        case TEffectType::kCustom:
            return 1;
        default:
            break;
    }
    const int32_t directions = CountSet(flags_, actions_, directions_);
    return actions_ ? CountSet(flags_, 0, actions_) * directions : directions;
}

TRef<TKvlEffect> TKvlEffect::Copy() const {
    TRef<TKvlEffect> e = TRef<TKvlEffect>::Adopt(new TKvlEffect(type_));
    e->smoothing_ = smoothing_;
    e->actions_ = actions_;
    e->directions_ = directions_;
    e->flags_ = flags_;
    e->ints_ = ints_;
    e->floats_ = floats_;
    e->section_ = section_;
    return e;
}

TRef<TKvlTransition> TKvlEffect::WithVariant(int32_t v) const {
    TRef<TKvlEffect> e = Copy();
    const int32_t directions = CountSet(flags_, actions_, directions_);
    if (directions == 0) return e;  // kinds without directions have one variant
    const int32_t count = VariantCount();
    v = count > 0 ? std::clamp(v, 0, count - 1) : 0;
    // Variant v is the (v div directions)-th allowed action with the (v mod directions)-th
    // allowed direction; every other option of the two groups is switched off.
    auto keep_nth = [&](int32_t from, int32_t size, int32_t nth) {
        int32_t seen = 0;
        for (int32_t i = from; i < from + size; ++i) {
            if (!e->flags_[size_t(i)]) continue;
            e->flags_[size_t(i)] = seen++ == nth;
        }
    };
    if (actions_) keep_nth(0, actions_, v / directions);
    keep_nth(actions_, directions_, v % directions);
    return e;
}

TRef<TKvlTransition> TKvlEffect::WithSeed(int32_t seed) const {
    TRef<TKvlEffect> e = Copy();
    if (type_ == TEffectType::kMosaic) e->ints_[effect_param::kMosaicSeed] = seed;
    return e;
}

std::string TKvlEffect::KindName() const {
    for (const TKindName& k : kKinds)
        if (k.type == type_) return std::string(k.name);
    return "custom";
}

std::string TKvlEffect::SectionName() const {
    return section_ ? std::string(section_->Name()) : std::string();
}

void TKvlEffect::Dispose() {
    section_.reset();
    TKvlTransition::Dispose();
}

}  // namespace kv
