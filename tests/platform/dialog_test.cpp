// The dialog toolkit without a window: the layout at a display's DPI, the keyboard's way
// through the items, typing into fields, and what a press or a click closes.
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual_keys.h"

namespace kv {
namespace {

TKeyEvent Press(uint16_t key, TShiftState shift = 0) {
    TKeyEvent e;
    e.key = key;
    e.shift = shift;
    return e;
}

// A dialog with a label, a field, a check box and two buttons (OK the default).
std::unique_ptr<TDialog> Sample() {
    auto d = std::make_unique<TDialog>("Sample", 260, 98);
    d->Add<TDialogStatic>(0, "Label", TRect{12, 12, 256, 28});
    d->Add<TDialogEdit>(100, "", TRect{12, 32, 248, 53}, true);
    d->Add<TDialogCheckBox>(200, "Tick", TRect{12, 62, 48, 87});
    d->Add<TDialogButton>(kDialogOk, "OK", TRect{52, 62, 127, 87}, true);
    d->Add<TDialogButton>(kDialogCancel, "Cancel", TRect{133, 62, 208, 87});
    d->Layout({});
    return d;
}

TEST(DialogLayout, ScalesByTheVerticalDpiAndPicksTheFontSize) {
    struct Case {
        int dpi_x, dpi_y;
        int width, height;  // of a 260 x 98 client
        TRect edit;          // of the item at (12, 32), 236 x 21
        int points, pixels;
    };
    const Case cases[] = {
        {96, 96, 260, 98, {12, 32, 248, 53}, 8, 11},
        {120, 120, 325, 122, {15, 40, 310, 66}, 9, 15},  // 122.5 goes to the even 122
        {192, 192, 520, 196, {24, 64, 496, 106}, 8, 21},
        {120, 96, 260, 98, {12, 32, 248, 53}, 9, 12},    // the font follows the horizontal DPI
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi_x) + "x" + std::to_string(c.dpi_y));
        auto d = Sample();
        d->Layout({c.dpi_x, c.dpi_y});
        EXPECT_EQ(d->PixelWidth(), c.width);
        EXPECT_EQ(d->PixelHeight(), c.height);
        EXPECT_EQ(d->Item(100)->Pixels(), c.edit);
        EXPECT_EQ(d->Metrics().FontPoints(), c.points);
        EXPECT_EQ(d->Metrics().FontPixels(), c.pixels);
        const TDialogPicture p = d->Paint();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

TEST(DialogKeys, FocusFollowsTemplateOrderAndSkipsLabels) {
    auto d = Sample();
    struct Step {
        TKeyEvent key;
        int focused;
    };
    const std::vector<Step> steps = {
        {Press(vk::Tab), 200},          {Press(vk::Tab), kDialogOk},  {Press(vk::Tab), kDialogCancel},
        {Press(vk::Tab), 100},          // round again, past the label
        {Press(vk::Tab, shift::Shift), kDialogCancel},
        {Press(vk::Tab, shift::Shift), kDialogOk},
    };
    ASSERT_EQ(d->Focused()->Id(), 100);  // the first item that takes focus
    for (const Step& s : steps) {
        d->Key(s.key);
        EXPECT_EQ(d->Focused()->Id(), s.focused);
    }
    EXPECT_EQ(d->Result(), 0);
}

TEST(DialogKeys, EnterSpaceAndEscCloseAsTheyShould) {
    struct Case {
        const char* what;
        int tabs;  // from the field
        uint16_t key;
        int result;
        bool checked;
    };
    const Case cases[] = {
        {"Enter in the field presses the default", 0, vk::Return, kDialogOk, false},
        {"Enter on the check box presses the default", 1, vk::Return, kDialogOk, false},
        {"Enter on Cancel presses Cancel", 3, vk::Return, kDialogCancel, false},
        {"Space on the check box ticks it", 1, vk::Space, 0, true},
        {"Space on Cancel presses it", 3, vk::Space, kDialogCancel, false},
        {"Space in the field presses nothing", 0, vk::Space, 0, false},
        {"Esc cancels anywhere", 2, vk::Escape, kDialogCancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Sample();
        for (int i = 0; i < c.tabs; ++i) d->Key(Press(vk::Tab));
        d->Key(Press(c.key));
        EXPECT_EQ(d->Result(), c.result);
        EXPECT_EQ(static_cast<TDialogCheckBox*>(d->Item(200))->Checked(), c.checked);
    }
}

TEST(DialogKeys, ACommandHandlerCanKeepTheDialogOpen) {
    auto d = Sample();
    std::vector<int> pressed;
    d->SetOnCommand([&](int id) {
        pressed.push_back(id);
        return id != kDialogOk;
    });
    d->Key(Press(vk::Return));
    EXPECT_EQ(d->Result(), 0);
    const TRect cancel = d->Item(kDialogCancel)->Pixels();
    d->Click({cancel.left + 2, cancel.top + 2});
    EXPECT_EQ(d->Result(), kDialogCancel);
    EXPECT_EQ(pressed, (std::vector<int>{kDialogOk, kDialogCancel}));
}

TEST(DialogEdit, TypesUtf8AndShowsDotsInPasswordMode) {
    auto d = Sample();
    d->Type("pä");
    d->Type("\x01");  // control characters are not text
    d->Type("ss");
    auto* edit = static_cast<TDialogEdit*>(d->Item(100));
    EXPECT_EQ(edit->Value(), "päss");
    EXPECT_EQ(edit->Shown(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    d->Key(Press(vk::Back));
    d->Key(Press(vk::Back));
    d->Key(Press(vk::Back));
    EXPECT_EQ(edit->Value(), "p");
    // Text goes to the field only while it has the focus.
    d->Key(Press(vk::Tab));
    d->Type("x");
    EXPECT_EQ(edit->Value(), "p");
}

TEST(DialogClicks, ClicksTickPressAndSelect) {
    TDialog d("List", 200, 120);
    auto& list = d.Add<TDialogList>(300, std::vector<std::string>{"one", "two", "three"}, TRect{10, 10, 190, 80});
    auto& box = d.Add<TDialogCheckBox>(200, "Tick", TRect{10, 85, 100, 110});
    d.Add<TDialogButton>(kDialogOk, "OK", TRect{110, 85, 190, 110}, true);
    d.Layout({});
    const TRect r = list.Pixels();
    d.Click({r.left + 5, r.top + 1 + list.RowHeight() * 2 + 2});
    EXPECT_EQ(list.Selected(), 2);
    d.Key(Press(vk::Up));
    EXPECT_EQ(list.Selected(), 1);
    d.Key(Press(vk::Up));
    d.Key(Press(vk::Up));
    EXPECT_EQ(list.Selected(), 0);
    d.Click({box.Pixels().left + 2, box.Pixels().top + 2});
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(d.Focused(), &box);
    EXPECT_EQ(d.Result(), 0);
    d.Click({5, 5});  // nothing there
    EXPECT_EQ(d.Result(), 0);
    d.Key(Press(vk::Return));
    EXPECT_EQ(d.Result(), kDialogOk);
}

// Texts set ahead on a worker are not set again when a dialog paints them, and the dialog
// looks the same as when it sets them itself.
TEST(DialogText, TextsSetAheadOnAWorkerAreNotSetAgain) {
    std::atomic<int> calls{0};
    // Half a pixel size per letter, counting its calls.
    const auto counting_painter = [&calls](const std::string& text, int pixel_size) {
        calls.fetch_add(1);
        TDialogTextMask mask;
        mask.width = int(text.size()) * pixel_size / 2;
        mask.height = pixel_size;
        mask.baseline = pixel_size;
        mask.coverage.assign(size_t(mask.width) * size_t(mask.height), 200);
        return mask;
    };
    SetDialogTextPainter(counting_painter);
    const int pixels = TDialogMetrics{}.FontPixels();
    std::thread worker([pixels] { PrepareDialogTexts({"Label", "Tick", "OK", "Cancel", ""}, pixels); });
    worker.join();
    EXPECT_EQ(calls.load(), 4);
    const TDialogPicture ahead = Sample()->Paint();
    EXPECT_EQ(calls.load(), 4) << "a text set ahead was set again";
    // Already there: nothing to do.
    PrepareDialogTexts({"OK"}, pixels);
    EXPECT_EQ(calls.load(), 4);

    // A new painter starts from nothing: the same picture, each text set on the spot.
    SetDialogTextPainter(counting_painter);
    const TDialogPicture on_the_spot = Sample()->Paint();
    EXPECT_EQ(calls.load(), 8);
    EXPECT_EQ(on_the_spot.pixels, ahead.pixels);
    SetDialogTextPainter(nullptr);
}

}  // namespace
}  // namespace kv
