// The password of a locked show: when it is asked for, with which texts, and what passes.
#include "viewer/password_check.h"

#include <gtest/gtest.h>

#include <cctype>

#include "config/ini.h"
#include "viewer/password_dialog.h"

namespace kv {
namespace {

// Builds a project whose Main section holds the given lines, prefixed by a byte order mark and the
// "[Main]" header, so an empty string gives a project with no keys in Main.
TRef<TIniFile> Project(const std::string& main) {
    auto ini = MakeRef<TIniFile>();
    // UTF-8 with its byte order mark, as the show's project is written.
    ini->LoadFromBytes("\xEF\xBB\xBF[Main]\r\n" + main);
    return ini;
}

// The cases show the comparison is exact: case differs, a missing or extra last character fails,
// non-ASCII text passes when byte-equal, and an empty opt_pass matches only an empty entry.
TEST(PasswordCheck, ComparesExactlyWithTheShowsPassword) {
    struct Case {
        const char* main;
        std::string entered;
        bool passes;
    };
    const Case cases[] = {
        {"opt_pass=Open Sesame\r\n", "Open Sesame", true},
        {"opt_pass=Open Sesame\r\n", "open sesame", false},
        {"opt_pass=Open Sesame\r\n", "Open Sesam", false},
        {"opt_pass=Open Sesame\r\n", "Open Sesame!", false},
        {"opt_pass=Grüße\r\n", "Grüße", true},
        {"opt_pass=\r\n", "", true},
        {"opt_pass=\r\n", "x", false},
        {"", "", false},  // no key: the built-in password
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.main) + c.entered);
        EXPECT_EQ(PasswordMatches(*Project(c.main), c.entered), c.passes);
    }
    // With no opt_pass key the built-in password is the one that passes; it is checked only for
    // length and for holding letters and digits, never for its value.
    EXPECT_TRUE(PasswordMatches(*Project(""), BuiltInPassword()));
    ASSERT_EQ(BuiltInPassword().size(), 23u);
    for (char ch : BuiltInPassword()) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << ch;
}

TEST(PasswordCheck, AsksOnceOnlyWhenTheShowIsLocked) {
    // The asker counts its calls and returns whatever answer holds; std::nullopt stands for the
    // dialog being cancelled.
    int asked = 0;
    std::optional<std::string> answer;
    const TPasswordAsker ask = [&](const TPasswordTexts&) {
        ++asked;
        return answer;
    };
    // Neither a password without opt_usepass=1 nor opt_usepass=0 locks the show, so no asker is
    // needed (even nullptr) and asked stays 0.
    EXPECT_TRUE(CheckShowPassword(*Project("opt_pass=x\r\n"), ask));
    EXPECT_TRUE(CheckShowPassword(*Project("opt_usepass=0\r\n"), nullptr));
    EXPECT_EQ(asked, 0);
    const auto locked = Project("opt_usepass=1\r\nopt_pass=x\r\n");
    answer = std::nullopt;
    // Each check of a locked show asks once: cancel and a wrong answer fail, the right one passes,
    // giving three asks in all.
    EXPECT_FALSE(CheckShowPassword(*locked, ask));
    answer = "y";
    EXPECT_FALSE(CheckShowPassword(*locked, ask));
    answer = "x";
    EXPECT_TRUE(CheckShowPassword(*locked, ask));
    EXPECT_EQ(asked, 3);
    // A locked show with no asker fails rather than passing.
    EXPECT_FALSE(CheckShowPassword(*locked, nullptr));
}

TEST(PasswordDialog, TemplateHasTheTextsAndPlaces) {
    // A project with no text keys yields these English defaults.
    TPasswordTexts texts = TPasswordTexts::Of(*Project(""));
    EXPECT_EQ(texts.caption, "Password required");
    EXPECT_EQ(texts.label, "Enter password:");
    EXPECT_EQ(texts.ok, "OK");
    EXPECT_EQ(texts.cancel, "Cancel");
    // The label is changed after Of to show that the dialog takes its texts from the struct, not
    // from the project.
    texts.label = "Wort:";
    auto dialog = MakePasswordDialog(texts);
    EXPECT_EQ(dialog->Caption(), "Password required");
    EXPECT_EQ(dialog->Width(), 260);
    EXPECT_EQ(dialog->Height(), 98);
    // Four items: the label, the password edit, OK and Cancel; the edit and buttons are reached by
    // their ids through Item.
    ASSERT_EQ(dialog->Items().size(), 4u);
    EXPECT_EQ(dialog->Items()[0]->Text(), "Wort:");
    EXPECT_EQ(dialog->Items()[0]->Bounds(), (TRect{12, 12, 256, 28}));
    auto* edit = dynamic_cast<TDialogEdit*>(dialog->Item(kPasswordEditId));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->Password());
    EXPECT_EQ(edit->Bounds(), (TRect{12, 32, 248, 53}));
    auto* ok = dynamic_cast<TDialogButton*>(dialog->Item(kDialogOk));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->Default());
    EXPECT_EQ(ok->Bounds(), (TRect{52, 62, 127, 87}));
    EXPECT_EQ(dialog->Item(kDialogCancel)->Bounds(), (TRect{133, 62, 208, 87}));
}

}  // namespace
}  // namespace kv
