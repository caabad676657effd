#pragma once
// Saving slides as files: the names proposed, the folder they are proposed in, and
// writing that leaves no half-written file behind.

#include <string>
#include <string_view>

namespace kv {

// "Slide" + the 1-based slide number + ext (".bmp" or ".pdf").
std::string SlideFileName(int slide_index, std::string_view ext);

// True for the extensions whose files are saved byte for byte (".jpg", ".jpeg", ".jpe",
// ".jfif", in any case).
bool IsJpegName(std::string_view name);

// The name proposed for a slide's main picture named by the show: its last path element
// only (both separators), never a folder, "." or ".."; a picture that is not a JPEG gets
// ".bmp" in place of its extension. Empty when nothing usable is left.
std::string ProposedPictureName(std::string_view show_name);

// The user's pictures folder (XDG_PICTURES_DIR of the user-dirs file), else the home
// folder, else the current one; with a trailing "/".
std::string PicturesFolder();

// Writes the bytes under a temporary name in the same folder and renames it over path.
// Raises EFileError-style exceptions (TCommonException) naming the file and the reason;
// nothing is left behind on failure.
void WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace kv
