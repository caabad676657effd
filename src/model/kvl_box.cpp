/*
 * Reads a box's keys from its ini section and turns them into drawer and shadow requests.
 * LoadFromIni stores the size, fill mode, two RGB colours with their own alphas, and antialiasing.
 * BoxParams packs these into the TBoxDrawParams that DrawSelf passes to the drawer with the
 * object's edge vectors. ShadowParams describes the box as a plain shape for the drop shadow. One
 * fill mode drives two parallel switches, one choosing the drawer's gradient and one the shadow's
 * fill code.
 */
#include "color/convert_color.h"
#include "model/kvl_box.h"

#include <algorithm>

#include "config/case_fold.h"
#include "config/ini.h"
#include "model/color_value.h"

namespace kv {

namespace {

// SameName compares the key with each gradient name; a missing key reads as "Solid", and any
// unrecognised text also gives Solid.
TBoxFill ReadFill(const TIniList& ini) {
    const std::string v = ini.ReadText("FillMode", "Solid");
    if (SameName(v, "HGradient")) return TBoxFill::HGradient;
    if (SameName(v, "VGradient")) return TBoxFill::VGradient;
    if (SameName(v, "TLBRGradient")) return TBoxFill::TLBRGradient;
    if (SameName(v, "TRBLGradient")) return TBoxFill::TRBLGradient;
    return TBoxFill::Solid;
}

// Solid and any other value become kBoxSolid.
TBoxGradient Gradient(TBoxFill fill) {
    switch (fill) {
        case TBoxFill::HGradient:
            return kBoxGradientHorizontal;
        case TBoxFill::VGradient:
            return kBoxGradientVertical;
        case TBoxFill::TLBRGradient:
            return kBoxGradientTopLeftToBottomRight;
        case TBoxFill::TRBLGradient:
            return kBoxGradientTopRightToBottomLeft;
        default:
            return kBoxSolid;
    }
}

// The fill modes of plain-shape shadows.
uint8_t ShadowFill(TBoxFill fill) {
    // The same mapping as Gradient, but onto the shadow fill codes, so a shadow fades the same way
    // as its box.
    switch (fill) {
        case TBoxFill::HGradient:
            return kShadowFillLeftToRight;
        case TBoxFill::VGradient:
            return kShadowFillTopToBottom;
        case TBoxFill::TLBRGradient:
            return kShadowFillTopLeftToBottomRight;
        case TBoxFill::TRBLGradient:
            return kShadowFillTopRightToBottomLeft;
        default:
            return kShadowFillSolid;
    }
}

}  // namespace

TSizeD ReadSizeKey(const TIniList& ini) {
    const TCommaList list(ini.ReadText("Size"), ',');
    // Each part is clamped at 0 before conversion, so "-5,30" gives 0 x 30.
    return {double(std::max(list.Integer(0, 0), 0)), double(std::max(list.Integer(1, 0), 0))};
}

void TKvlBox::LoadFromIni(const TIniList& ini) {
    TKvlObject::LoadFromIni(ini);
    box_size_ = ReadSizeKey(ini);
    fill_ = ReadFill(ini);
    // Only the RGB bits of the parsed value are kept, because the alpha comes from Alpha1. The
    // alpha of the fallback 0xFF000000 is therefore dropped, and a missing key passes 0 to
    // ManagedColor.
    color1_ = ManagedColor(ParseColorValue(ini.ReadText("Color1"), 0xFF000000) & 0xFFFFFF);
    color2_ = ManagedColor(ParseColorValue(ini.ReadText("Color2"), 0xFF000000) & 0xFFFFFF);
    // Out-of-range alphas are clamped into 0..255; for example, 300 becomes 255.
    alpha1_ = std::clamp(ini.ReadInteger("Alpha1", 255), 0, 255);
    alpha2_ = std::clamp(ini.ReadInteger("Alpha2", 255), 0, 255);
    antialiased_ = ini.ReadFlag("Antialiased", true);
}

bool TKvlBox::BoxParams(TBoxDrawParams& params) const {
    const double opacity = GetOpacity();
    if (IsSplitter() || !(opacity > 0.00196)) return false;
    // A solid box uses only alpha1, so that alpha alone decides. A gradient is skipped only when
    // both ends are transparent, so alpha1 0 with alpha2 128 still draws.
    if (fill_ == TBoxFill::Solid ? alpha1_ == 0 : alpha1_ == 0 && alpha2_ == 0) return false;
    // The alpha goes into the top byte over the stored RGB; for example, alpha 128 with 0x336699
    // gives 0x80336699.
    params.color = (uint32_t(alpha1_) << 24) | color1_;
    // A solid fill repeats the first colour so both ends match.
    params.color2 = fill_ == TBoxFill::Solid ? params.color : (uint32_t(alpha2_) << 24) | color2_;
    params.gradient = Gradient(fill_);
    params.opacity = opacity;
    params.antialias = antialiased_;
    return true;
}

void TKvlBox::DrawSelf(TDeviceDrawer& drawer) {
    TBoxDrawParams params;
    if (!BoxParams(params)) return;
    TVec3 pos, ax, ay;
    EdgeVectors(pos, ax, ay);
    drawer.DrawBox(pos, ax, ay, params);
}

std::optional<TShadowParams> TKvlBox::ShadowParams() const {
    if (!shadow_.enable || IsSplitter()) return std::nullopt;
    TShadowParams p;
    // The shape spans the laid-out size; left and top keep the defaults of TShadowParams.
    p.right = float(size_.w);
    p.bottom = float(size_.h);
    p.alpha1 = uint8_t(alpha1_);
    p.alpha2 = uint8_t(alpha2_);
    p.fill_mode = ShadowFill(fill_);
    p.spread = shadow_.spread_index;
    p.follow_3d = shadow_.follow_3d;
    ReducePlainShape(p, shadow_.size);
    // A shape that ReducePlainShape shrinks to nothing casts no shadow.
    if (!(p.right > p.left && p.bottom > p.top)) return std::nullopt;
    return p;
}

}  // namespace kv
