// The password and print dialogs as drawn, against reference pictures (tests/viewer/ref;
// KV_UPDATE_GOLDEN=1 writes them) at 96 and 192 DPI, with their texts set in the machine's
// sans font. Text may rasterise a little differently: a few pixels may differ, the layout
// may not.
#include <gtest/gtest.h>

#include "platform/virtual_keys.h"
#include "render/gl/golden.h"
#include "viewer/dialog_text.h"
#include "viewer/password_dialog.h"
#include "viewer/print_dialog.h"

namespace kv {
namespace {

TPixelBuffer Pixels(const TDialogPicture& picture) {
    TPixelBuffer px(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) px.SetArgb(x, y, picture.At(x, y));
    return px;
}

TEST(DialogGolden, PasswordAndPrintDialogsAt96And192Dpi) {
    InstallDialogText();
    const kvtest::TGoldenTolerance tolerance{255, 0.02};
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        auto password = MakePasswordDialog(TPasswordTexts{});
        password->Layout({dpi, dpi});
        password->Type("secret");
        EXPECT_TRUE(kvtest::MatchesGolden(Pixels(password->Paint()), "password_" + std::to_string(dpi), tolerance));

        auto print = MakePrintDialog(TPrintTexts{});
        print->Layout({dpi, dpi});
        TKeyEvent space;
        space.key = vk::Space;
        TKeyEvent tab;
        tab.key = vk::Tab;
        print->Key(tab);
        print->Key(tab);
        print->Key(space);  // "Only Main Image" ticked and focused
        EXPECT_TRUE(kvtest::MatchesGolden(Pixels(print->Paint()), "print_" + std::to_string(dpi), tolerance));
    }
}

}  // namespace
}  // namespace kv
