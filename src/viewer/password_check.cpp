/*
 * Decides whether a locked show may open. CheckShowPassword reads opt_usepass and asks through the
 * caller's asker with texts from section Main. It compares the answer with opt_pass or, when that
 * key is absent, with the built-in password, and logs the outcome without either text.
 */
#include "viewer/password_check.h"

#include "config/ini.h"
#include "foundation/log.h"

namespace kv {

namespace {

constexpr const char* kMain = "Main";

}  // namespace

TPasswordTexts TPasswordTexts::Of(const TIniFile& project) {
    TPasswordTexts t;
    t.caption = project.ReadText(kMain, "opt_lng_password_caption", t.caption);
    t.label = project.ReadText(kMain, "opt_lng_password_label", t.label);
    t.ok = project.ReadText(kMain, "opt_lng_button_ok", t.ok);
    t.cancel = project.ReadText(kMain, "opt_lng_button_cancel", t.cancel);
    return t;
}

const std::string& BuiltInPassword() {
    static const std::string password = "Kv3bCl1Ox2Ot2Qm0Ip8Aj0T";
    return password;
}

bool PasswordRequired(const TIniFile& project) { return project.ReadFlag(kMain, "opt_usepass", false); }

bool PasswordMatches(const TIniFile& project, const std::string& entered) {
    const TIniSection* main = project.Section(kMain);
    // Whether the key is present, not what it holds, picks the source, so an empty opt_pass
    // becomes an empty expected password.
    const std::string expected =
        main && main->FindKey("opt_pass") ? main->ReadText("opt_pass", "") : BuiltInPassword();
    // Every byte is compared, also after a difference, so the time taken tells nothing.
    unsigned difference = expected.size() == entered.size() ? 0u : 1u;
    // A length mismatch already sets the difference. Expected bytes past its end compare as 0, so
    // an entry of 5 bytes against an expected 3 fails even when the first 3 agree.
    for (size_t i = 0; i < entered.size(); ++i)
        difference |= unsigned(uint8_t(entered[i]) ^ uint8_t(i < expected.size() ? expected[i] : 0));
    return difference == 0;
}

bool CheckShowPassword(const TIniFile& project, const TPasswordAsker& ask) {
    if (!PasswordRequired(project)) return true;
    if (!ask) {
        LogMessage("Password: the show is locked and nobody can be asked");
        return false;
    }
    const std::optional<std::string> entered = ask(TPasswordTexts::Of(project));
    if (!entered) {
        LogMessage("Password: cancelled");
        return false;
    }
    const bool passed = PasswordMatches(project, *entered);
    LogMessage(passed ? "Password: accepted" : "Password: refused");
    return passed;
}

}  // namespace kv
