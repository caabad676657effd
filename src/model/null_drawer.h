#pragma once
// A drawer that accepts every request and draws nothing: for measuring and tools that run
// a slide without a device, and the base of recording drawers in tests.

#include "model/draw_interface.h"

namespace kv {

class TNullDrawer : public TDeviceDrawer {
public:
    bool Draw(TDrawItem& item) override {
        item.Draw(*this);
        return true;
    }
    bool IsReady() override { return true; }
    bool IsDrawingForEffect() override { return false; }
    void Clear(uint32_t, float) override {}
    void ClearRect(uint32_t, const TRect&) override {}
    void SetViewport(const TRect&) override {}
    void SetScale(float, float) override {}
    void DrawImage(TImage&, const TVec3&, const TImageDrawParams&, const TVec3&, const TVec3&) override {}
    void PrepareImage(TImage&, const TImageDrawParams&) override {}
    void ReleaseImage(TImage&) override {}
    void DrawBox(const TVec3&, const TVec3&, const TVec3&, const TBoxDrawParams&) override {}
    void DrawBorder(const TVec3&, const TVec3&, const TVec3&, float, const TBoxDrawParams&) override {}
    void DrawColourQuad(const TColorVertex*, int, double) override {}
    TRef<TVideoFrame> CreateVideoFrame(int, int, TVideoFrame::Kind) override { return nullptr; }
    void DrawVideoFrame(TVideoFrame&, const TVec3&, const TVec3&, const TVec3&, const TVideoDrawParams&) override {}
    // Both items are drawn, the mask first, so that what they ask for is seen.
    void DrawMasked(TDrawItem& content, TDrawItem& mask, double, TImage*) override {
        mask.Draw(*this);
        content.Draw(*this);
    }
};

}  // namespace kv
