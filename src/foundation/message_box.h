#pragma once
// Message boxes for the user. The window framework installs the real ones; until it does,
// and whenever no display is available, the text goes to standard error and nothing
// blocks.

#include <functional>
#include <string>

namespace kv {

enum class TMessageIcon { None, Error, Exclamation, Information, Question };

using MessageBoxHook = std::function<void(const std::string& caption, const std::string& text, TMessageIcon icon)>;

// Shows a box with an OK button (owner-less, modal for the task).
void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon);
// Message texts break their lines with carriage returns (CR, or CR LF); boxes and the
// terminal want line feeds, and a bare CR would overprint a terminal's line.
std::string MessageTextWithLineFeeds(const std::string& text);
// Replaces the box; an empty function restores the standard-error fallback.
void SetMessageBoxHook(MessageBoxHook hook);

// A question with two answers (for example "Run" and "Cancel"): true for the first. Until
// the window framework installs its box, and without a display, the question goes to
// standard error and the answer is the second: nothing is agreed to unseen.
using QuestionBoxHook = std::function<bool(const std::string& caption, const std::string& text,
                                           const std::string& yes, const std::string& no)>;
bool AskQuestionBox(const std::string& caption, const std::string& text, const std::string& yes,
                    const std::string& no);
void SetQuestionBoxHook(QuestionBoxHook hook);

}  // namespace kv
