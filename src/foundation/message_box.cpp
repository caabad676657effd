/*
 * Holds the replaceable message box and question box behind one mutex, falling back to standard
 * error while none is set. Each call copies the hook under the lock and calls the copy after
 * releasing it, so a hook can show another box or replace the hooks without blocking on the mutex.
 */
#include "foundation/message_box.h"

#include <cstdio>
#include <mutex>

namespace kv {

namespace {
std::mutex g_hook_lock;
MessageBoxHook g_hook;

void WriteToStandardError(const std::string& caption, const std::string& text, TMessageIcon) {
    const std::string shown = MessageTextWithLineFeeds(text);
    std::string all = caption.empty() ? shown : caption + ": " + shown;
    // The output always ends in a line feed; an empty caption and empty text print just a line
    // feed.
    if (all.empty() || all.back() != '\n') all += '\n';
    fwrite(all.data(), 1, all.size(), stderr);
    fflush(stderr);
}
}  // namespace

std::string MessageTextWithLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(g_hook_lock);
        hook = g_hook;
    }
    if (hook)
        hook(caption, text, icon);
    else
        WriteToStandardError(caption, text, icon);
}

void SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> guard(g_hook_lock);
    g_hook = std::move(hook);
}

namespace {
QuestionBoxHook g_question_hook;
}  // namespace

bool AskQuestionBox(const std::string& caption, const std::string& text, const std::string& yes,
                    const std::string& no) {
    QuestionBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(g_hook_lock);
        hook = g_question_hook;
    }
    if (hook) return hook(caption, text, yes, no);
    // The fallback shows both choices and then the second as the answer given: "Run?\n(Run /
    // Cancel): Cancel".
    WriteToStandardError(caption, text + "\n(" + yes + " / " + no + "): " + no, TMessageIcon::Question);
    return false;
}

void SetQuestionBoxHook(QuestionBoxHook hook) {
    std::lock_guard<std::mutex> guard(g_hook_lock);
    g_question_hook = std::move(hook);
}

}  // namespace kv
