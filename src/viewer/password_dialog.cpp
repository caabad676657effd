/*
 * Builds and runs the password dialog. MakePasswordDialog lays out a label, a masked edit, a
 * default OK and Cancel, and AskPasswordInDialog runs the dialog modally and reads the edit back.
 */
#include "viewer/password_dialog.h"

#include "viewer/dialog_text.h"

namespace kv {

std::unique_ptr<TDialog> MakePasswordDialog(const TPasswordTexts& texts) {
    auto dialog = std::make_unique<TDialog>(texts.caption, 260, 98);
    dialog->Add<TDialogStatic>(0, texts.label, TRect{12, 12, 12 + 244, 12 + 16});
    dialog->Add<TDialogEdit>(kPasswordEditId, "", TRect{12, 32, 12 + 236, 32 + 21}, true);
    dialog->Add<TDialogButton>(kDialogOk, texts.ok, TRect{52, 62, 52 + 75, 62 + 25}, true);
    dialog->Add<TDialogButton>(kDialogCancel, texts.cancel, TRect{133, 62, 133 + 75, 62 + 25});
    return dialog;
}

std::optional<std::string> AskPasswordInDialog(const TPasswordTexts& texts, TForm* owner) {
    InstallDialogText();
    std::unique_ptr<TDialog> dialog = MakePasswordDialog(texts);
    if (dialog->Run(owner) != kDialogOk) return std::nullopt;
    // The cast holds because kPasswordEditId names the edit added by MakePasswordDialog. Any
    // result other than OK has already returned nothing.
    return static_cast<TDialogEdit*>(dialog->Item(kPasswordEditId))->Value();
}

}  // namespace kv
