#pragma once
// The password of a locked show: whether the show asks for one, the texts of its dialog,
// and the comparison. A locked show keeps casual viewers out and protects nothing: its
// password is plain text in the project and the container's key is built in. Neither the
// expected nor the entered text is ever written to the log.
//
//   if (!CheckShowPassword(project, [&](const TPasswordTexts& t) { return AskInDialog(t); }))
//       return false;  // refused: the show is not opened

#include <functional>
#include <optional>
#include <string>

namespace kv {

class TIniFile;

// The texts of the password dialog, from section "Main" (defaults where a key is missing).
struct TPasswordTexts {
    std::string caption = "Password required";
    std::string label = "Enter password:";
    std::string ok = "OK";
    std::string cancel = "Cancel";

    static TPasswordTexts Of(const TIniFile& project);
};

// What the user entered; nothing when the dialog was cancelled (Esc, Cancel, close box).
using TPasswordAsker = std::function<std::optional<std::string>(const TPasswordTexts& texts)>;

// The password a show without opt_pass expects: a fixed text of 23 letters and digits.
const std::string& BuiltInPassword();

// opt_usepass of section "Main".
bool PasswordRequired(const TIniFile& project);
// The entered text equals the show's password exactly (case counts). A show that has no
// opt_pass key expects BuiltInPassword(); an empty opt_pass expects an empty entry.
bool PasswordMatches(const TIniFile& project, const std::string& entered);

// The whole check: passes without asking when the show is not locked; otherwise asks once
// (no second attempt) and passes on an exact match. A null asker refuses a locked show.
bool CheckShowPassword(const TIniFile& project, const TPasswordAsker& ask);

}  // namespace kv
