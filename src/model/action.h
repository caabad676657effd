#pragma once
// The action record passed between slide objects, the engine, the navigation bars and the
// main window, and the parser of the action words that buttons and hot spots carry.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

enum TKvlActionKind : uint8_t {
    kActionNone = 0,
    kActionExit = 1,
    kActionPrevSlide = 2,
    kActionNextSlide = 3,
    kActionHelp = 4,
    kActionPause = 5,
    kActionPrint = 6,
    kActionGotoSlide = 7,
    kActionOpenWebsite = 8,
    kActionWriteEmail = 9,
    kActionRunApp = 10,
    kActionRunAppAndExit = 11,
    kActionRunPresentation = 12,
    kActionStop = 13,
    kActionRunPresentationAndReturn = 14,
    kActionOpenDialog = 15,
    kActionCloseDialog = 16,
    kActionSaveSlide = 17,
    kActionChangePrinter = 18,
    kActionGotoTime = 19,
    kActionConsumed = 20,
};

// The number of a run-program action (kind 10) that the show started by itself, at the
// start of a slide, with no click of the user.
inline constexpr int32_t kActionStartedByShow = 1;

struct TKvlActionInfo {
    TKvlActionKind Kind = kActionNone;
    int32_t Number = 0;
    std::string Text;

    bool IsNone() const { return Kind == kActionNone; }
    friend bool operator==(const TKvlActionInfo&, const TKvlActionInfo&) = default;
};

// Parses an action text: whole words ("nextslide") and words with an argument in
// parentheses ("gotoslide(3)", "openwebsite("https://...")"), the words without regard to
// letter case, the argument as written. Quotation marks around an argument are removed when
// they are there; a missing closing parenthesis is tolerated. "gotoslide(" with an argument
// that is not a decimal number gives number -1 and the argument as a slide name. Anything
// else is kind 0.
TKvlActionInfo ParseActionText(std::string_view text);

}  // namespace kv
