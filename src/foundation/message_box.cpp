#include "foundation/message_box.h"

#include <cstdio>
#include <mutex>

namespace kv {

namespace {
std::mutex g_hook_lock;
MessageBoxHook g_hook;

void WriteToStandardError(const std::string& caption, const std::string& text, TMessageIcon) {
    std::string all = caption.empty() ? text : caption + ": " + text;
    if (all.empty() || all.back() != '\n') all += '\n';
    fwrite(all.data(), 1, all.size(), stderr);
    fflush(stderr);
}
}  // namespace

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
    WriteToStandardError(caption, text + "\n(" + yes + " / " + no + "): " + no, TMessageIcon::Question);
    return false;
}

void SetQuestionBoxHook(QuestionBoxHook hook) {
    std::lock_guard<std::mutex> guard(g_hook_lock);
    g_question_hook = std::move(hook);
}

}  // namespace kv
