// The print dialog opens before the slide's picture is grabbed: Print and Save pressed
// before it wait and go on with it, for the slide of the moment the dialog opened; the main
// picture needs no grab; a dialog that closed drops the picture that comes late.
#include "viewer/print_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ini.h"
#include "image/bitmap_store.h"
#include "image/bmp_codec.h"
#include "image/image.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// A grabbed picture that tells when the last reference to it went.
class TWatchedImage : public TImage {
public:
    TWatchedImage(TRef<TBitmapStore> store, bool* released) : TImage(std::move(store), "grab"), released_(released) {}

protected:
    void Dispose() override {
        *released_ = true;
        TImage::Dispose();
    }

private:
    bool* released_;
};

TRef<TDirectBitmap> Plain(int w, int h) {
    auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap->Row(y) + x * 4;
            p[0] = 40, p[1] = 160, p[2] = 60, p[3] = 255;
        }
    return bitmap;
}

TRef<TImage> Grab(int w, int h, bool* released) {
    return MakeRef<TWatchedImage>(MakeRef<TSysBitmapStore>(TRef<TBitmap>(Plain(w, h))), released);
}

struct TOutput {
    std::string what;  // "print" or "save"
    int width = 0, height = 0, slide = -2;
    std::string name;
};

// A show of two slides; the second has a main picture (23 × 17).
class PrintDialogWait : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> bmp = EncodeBmp(*Plain(23, 17));
        dir_.Write("Beach.bmp", std::string(bmp.begin(), bmp.end()));
        dir_.Write("Project.kvl",
                   "[Main]\r\nopt_lng_print_caption=Printing\r\n[Times]\r\nopt_slidescount=2\r\n"
                   "[Slide1]\r\nslideid=one\r\n[Slide2]\r\nslideid=two\r\npicture=Beach.bmp\r\n");
        locator_ = TKvlShowLocator::OpenProjectFile(dir_ / "Project.kvl");
        ASSERT_TRUE(locator_ && locator_->Project());
    }

    std::unique_ptr<TKvlPrintDialog> Open(int slide_index) {
        auto dialog = std::make_unique<TKvlPrintDialog>(*locator_->Project(), locator_, slide_index, nullptr);
        dialog->SetOutputs({[this](const TBitmap& picture, int slide) {
                                outputs_.push_back({"print", picture.Width(), picture.Height(), slide, {}});
                            },
                            [this](const TSlideFile& file) { outputs_.push_back({"save", 0, 0, -2, file.name}); }});
        dialog->Open();
        return dialog;
    }

    static void Tick(TKvlPrintDialog& dialog) {
        static_cast<TDialogCheckBox*>(dialog.Dialog()->Item(kOnlyMainImageBox))->SetChecked(true);
    }

    kvtest::TempDir dir_;
    TRef<TKvlShowLocator> locator_;
    std::vector<TOutput> outputs_;
};

TEST_F(PrintDialogWait, PrintAndSavePressedBeforeThePictureGoOnWithIt) {
    struct Case {
        const char* name;
        int button;
        int slide;
        bool only_main;
        TOutput expected;
    };
    const Case cases[] = {
        {"print", kPrintButton, 1, false, {"print", 64, 48, 1, {}}},
        {"save", kSaveButton, 1, false, {"save", 0, 0, -2, "Slide2.bmp"}},
        // The box ticked on a slide without a main picture: the grab it is.
        {"print, no main picture", kPrintButton, 0, true, {"print", 64, 48, 0, {}}},
        {"save, no main picture", kSaveButton, 0, true, {"save", 0, 0, -2, "Slide1.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputs_.clear();
        auto dialog = Open(c.slide);
        if (c.only_main) Tick(*dialog);
        dialog->Dialog()->Press(c.button);
        EXPECT_TRUE(outputs_.empty());
        EXPECT_EQ(dialog->Dialog()->Result(), 0) << "the dialog closed before the picture came";
        EXPECT_EQ(dialog->Waiting(), c.button);

        bool released = false;
        EXPECT_TRUE(dialog->SetPicture(Grab(64, 48, &released)));
        ASSERT_EQ(outputs_.size(), 1u);
        EXPECT_EQ(outputs_[0].what, c.expected.what);
        EXPECT_EQ(outputs_[0].width, c.expected.width);
        EXPECT_EQ(outputs_[0].height, c.expected.height);
        EXPECT_EQ(outputs_[0].slide, c.expected.slide);
        EXPECT_EQ(outputs_[0].name, c.expected.name);
        EXPECT_EQ(dialog->Dialog()->Result(), c.button);
        EXPECT_EQ(dialog->Waiting(), 0);
        dialog->Close();
        dialog.reset();
        EXPECT_TRUE(released);
    }
}

TEST_F(PrintDialogWait, APictureThereBeforeTheButtonOrTheMainPictureDoesNotWait) {
    bool released = false;
    auto dialog = Open(1);
    EXPECT_TRUE(dialog->SetPicture(Grab(64, 48, &released)));
    EXPECT_TRUE(outputs_.empty()) << "nothing was pressed yet";
    EXPECT_EQ(dialog->Dialog()->Result(), 0);
    dialog->Dialog()->Press(kPrintButton);
    ASSERT_EQ(outputs_.size(), 1u);
    EXPECT_EQ(outputs_[0].width, 64);
    EXPECT_EQ(dialog->Dialog()->Result(), kPrintButton);

    // "Only Main Image" on a slide with one: at once, without a grab.
    for (const int button : {kPrintButton, kSaveButton}) {
        SCOPED_TRACE(button);
        outputs_.clear();
        auto main = Open(1);
        Tick(*main);
        main->Dialog()->Press(button);
        ASSERT_EQ(outputs_.size(), 1u);
        if (button == kPrintButton) {
            EXPECT_EQ(outputs_[0].width, 23);
            EXPECT_EQ(outputs_[0].height, 17);
        } else {
            EXPECT_EQ(outputs_[0].name, "Beach.bmp");
        }
        EXPECT_EQ(main->Dialog()->Result(), button);
    }
}

TEST_F(PrintDialogWait, ADialogClosedBeforeThePictureDropsIt) {
    struct Case {
        const char* name;
        int pressed;  // before it closes; 0 none
    };
    const Case cases[] = {{"cancelled", 0}, {"cancelled while Print waited", kPrintButton},
                          {"cancelled while Save waited", kSaveButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputs_.clear();
        auto dialog = Open(1);
        if (c.pressed) dialog->Dialog()->Press(c.pressed);
        dialog->Dialog()->Cancel();
        EXPECT_EQ(dialog->Dialog()->Result(), kDialogCancel);
        dialog->Close();
        EXPECT_TRUE(dialog->Closed());

        bool released = false;
        EXPECT_FALSE(dialog->SetPicture(Grab(64, 48, &released)));
        EXPECT_TRUE(released) << "the late picture is kept";
        EXPECT_FALSE(dialog->HasPicture());
        EXPECT_TRUE(outputs_.empty());
    }
    // A picture that came is let go with the dialog that closed, not with its object.
    bool released = false;
    auto dialog = Open(1);
    dialog->SetPicture(Grab(64, 48, &released));
    dialog->Dialog()->Cancel();
    dialog->Close();
    EXPECT_TRUE(released);
    EXPECT_TRUE(outputs_.empty());
}

}  // namespace
}  // namespace kv
