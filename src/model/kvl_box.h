#pragma once
// Boxes: coloured rectangles, solid or with a gradient. A "Frame" is a box used as a
// container, a "Splitter" a box that is never drawn.

#include "model/kvl_object.h"

namespace kv {

enum class TBoxFill { Solid, HGradient, VGradient, TLBRGradient, TRBLGradient };

class TKvlBox : public TKvlObject {
public:
    bool IsSplitter() const { return kind_ == TKvlObjectKind::Splitter; }
    TBoxFill FillMode() const { return fill_; }
    // The design size from the "Size" key.
    TSizeD BoxSize() const { return box_size_; }
    // The box as the drawer is asked for it; false when nothing is drawn (a splitter, an
    // opacity of at most 0.00196, or fully transparent colours).
    bool BoxParams(TBoxDrawParams& params) const;

    void LoadFromIni(const TIniList& ini) override;
    TSizeD GetNaturalSize() const override { return box_size_; }
    void DrawSelf(TDeviceDrawer& drawer) override;
    std::optional<TShadowParams> ShadowParams() const override;

private:
    TSizeD box_size_;
    TBoxFill fill_ = TBoxFill::Solid;
    uint32_t color1_ = 0x000000, color2_ = 0x000000;  // RGB
    int alpha1_ = 255, alpha2_ = 255;
    bool antialiased_ = true;
};

// Reads a "Size" key: two integers, width and height; missing or broken parts are 0 and
// negative ones count as 0.
TSizeD ReadSizeKey(const TIniList& ini);

}  // namespace kv
