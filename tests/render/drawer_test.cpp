// The slide drawer on the null back end: what it does on an adapter without pixel
// programs, its log line, and the view mapping.

#include "render/drawer.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "render/device.h"
#include "render/null_device.h"
#include "render/yuv_frame.h"

namespace kv {
namespace {

class CountingItem : public TDrawItem {
public:
    void Draw(TDeviceDrawer&) override { ++draws; }
    int draws = 0;
};

class NullDrawer : public ::testing::Test {
protected:
    void Open(uint32_t pixel_shader_version) {
        SetPresentPacing(false);
        TNullEngineOptions options;
        options.caps.pixel_shader_version = pixel_shader_version;
        engine = MakeRef<TNullEngine>(options);
        device = MakeRef<TDrawDevice>(TRect{0, 0, 640, 480});
        drawer = MakeRef<T3DDrawer>(engine.get());
        drawer->Attach(device.get());
    }
    void TearDown() override {
        drawer.reset();
        device.reset();
        engine.reset();
        SetPresentPacing(true);
    }
    TRef<TNullEngine> engine;
    TRef<TDrawDevice> device;
    TRef<T3DDrawer> drawer;
};

TEST_F(NullDrawer, WithoutPixelProgramsVideoIsGreyAndMasksAreSkipped) {
    Open(0);
    TRef<TVideoFrame> frame = drawer->CreateVideoFrame(64, 32, TVideoFrame::Kind::Yuv);
    EXPECT_EQ(frame->FrameKind(), TVideoFrame::Kind::Gray);
    auto content = MakeRef<CountingItem>(), mask = MakeRef<CountingItem>();
    class MaskingItem : public TDrawItem {
    public:
        MaskingItem(TDrawItem& c, TDrawItem& m) : c_(c), m_(m) {}
        void Draw(TDeviceDrawer& d) override { d.DrawMasked(c_, m_, 100, nullptr); }
        TDrawItem &c_, &m_;
    };
    auto masking = MakeRef<MaskingItem>(*content, *mask);
    EXPECT_TRUE(drawer->Draw(*masking));
    EXPECT_EQ(content->draws, 0);
    EXPECT_EQ(mask->draws, 0);
}

TEST_F(NullDrawer, WithPixelProgramsVideoHasPlanes) {
    Open(ShaderVersion(2, 0));
    TRef<TVideoFrame> frame = drawer->CreateVideoFrame(65, 33, TVideoFrame::Kind::Yuv);
    ASSERT_EQ(frame->FrameKind(), TVideoFrame::Kind::Yuv);
    auto* yuv = static_cast<T3DYUV*>(frame.get());
    EXPECT_EQ(yuv->Plane(0)->Width(), 65);
    // Odd sizes: the chroma planes cover the last column and row too.
    EXPECT_EQ(yuv->Plane(1)->Width(), 33);
    EXPECT_EQ(yuv->Plane(2)->Height(), 17);
}

TEST_F(NullDrawer, CloseLogsAndDropsTheRenderer) {
    Open(ShaderVersion(2, 0));
    auto item = MakeRef<CountingItem>();
    ASSERT_TRUE(drawer->Draw(*item));
    kvtest::LogCapture log;
    drawer->Close();
    EXPECT_EQ(log.Count("T3DDrawer.Close"), 1);
    EXPECT_FALSE(drawer->IsReady());
    // The next frame builds a new renderer.
    EXPECT_TRUE(drawer->Draw(*item));
    EXPECT_EQ(item->draws, 2);
}

TEST_F(NullDrawer, TheViewMapsSlidePixelsOntoTheViewport) {
    Open(ShaderVersion(2, 0));
    auto item = MakeRef<CountingItem>();
    ASSERT_TRUE(drawer->Draw(*item));  // the target is known from the first frame on
    // A 1920 x 1080 design letterboxed into 640 x 360 at (0, 60).
    drawer->SetView({}, 1920, 1080, false);
    drawer->SetViewport({0, 60, 640, 420});
    TVec3 p = drawer->MapPoint({960, 540, 90});
    EXPECT_DOUBLE_EQ(p.x, 320);
    EXPECT_DOUBLE_EQ(p.y, 240);
    EXPECT_DOUBLE_EQ(p.z, 30);
    EXPECT_DOUBLE_EQ(drawer->ZoomFactor(), 3);
    // A view rectangle zooms into a part of the slide.
    drawer->SetView({480, 270, 1440, 810}, 1920, 1080, true);
    p = drawer->MapPoint({480, 270, 0});
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, 0);
    p = drawer->MapPoint({1440, 810, 0});
    EXPECT_DOUBLE_EQ(p.x, 640);
    EXPECT_DOUBLE_EQ(p.y, 480);
}

}  // namespace
}  // namespace kv
