#pragma once
// The texts of the player's dialogs, set in the machine's default sans font through the
// project's FreeType and fontconfig rendering.

namespace kv {

// Installs the dialogs' text painter once; later calls do nothing.
void InstallDialogText();

}  // namespace kv
