#pragma once
// Viewports: a window onto content drawn through a mask. The viewport's MaskContent child
// is drawn through the alpha of its MaskStencil child; both take the viewport's size.

#include "model/kvl_object.h"

namespace kv {

class TKvlMaskStencil;
class TKvlMaskContent;

class TKvlViewPort : public TKvlObject {
public:
    TSizeD ViewSize() const { return view_size_; }
    TKvlMaskStencil* Stencil() const;
    TKvlMaskContent* Content() const;

    void LoadFromIni(const TIniList& ini) override;
    TSizeD GetNaturalSize() const override { return view_size_; }
    void Draw(TDeviceDrawer& drawer) override;

private:
    TSizeD view_size_;
};

// The shape: what it draws becomes the alpha of the content (clicks pass through it).
class TKvlMaskStencil : public TKvlObject {
public:
    TSizeD GetNaturalSize() const override { return GetParentSize(); }
};

// What is seen through the stencil (clicks pass through it to its children).
class TKvlMaskContent : public TKvlObject {
public:
    TSizeD GetNaturalSize() const override { return GetParentSize(); }
};

}  // namespace kv
