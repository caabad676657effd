#pragma once
// The password dialog of a locked show: a label, a masked edit field, OK (the default)
// and Cancel, with the show's own texts.

#include <memory>
#include <optional>
#include <string>

#include "platform/dialog.h"
#include "viewer/password_check.h"

namespace kv {

class TForm;

// The edit field's identifier.
inline constexpr int kPasswordEditId = 100;

// The dialog's template (client 260 × 98 at 96 DPI).
std::unique_ptr<TDialog> MakePasswordDialog(const TPasswordTexts& texts);

// Runs the dialog modally for owner (may be null). Result: the text entered on OK;
// nothing on Cancel, Esc or the close box.
std::optional<std::string> AskPasswordInDialog(const TPasswordTexts& texts, TForm* owner);

}  // namespace kv
