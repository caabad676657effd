/*
 * Turns an action text into a TKvlActionInfo by trying two tables in turn: words that must match
 * the whole text, then words ending in "(" that only have to begin it, after which the rest is cut
 * down to the argument. Matching lowers the text's ASCII capitals and compares with the table
 * words as stored, so those words must stay in small letters.
 */
#include "model/action.h"

#include <array>

#include "config/ini_value.h"

namespace kv {

namespace {

struct TActionWord {
    std::string_view word;
    TKvlActionKind kind;
};

constexpr std::array<TActionWord, 11> kWholeWords = {{
    {"exit", kActionExit},
    {"prevslide", kActionPrevSlide},
    {"nextslide", kActionNextSlide},
    {"help", kActionHelp},
    {"pause", kActionPause},
    {"print", kActionPrint},
    {"gotofirstslide", kActionGotoSlide},
    {"stop", kActionStop},
    {"closedialog", kActionCloseDialog},
    {"saveslide", kActionSaveSlide},
    {"changeprinter", kActionChangePrinter},
}};

// Longer words first where one word begins another ("runappandexit(" before "runapp(").
constexpr std::array<TActionWord, 8> kArgumentWords = {{
    {"gotoslide(", kActionGotoSlide},
    {"openwebsite(", kActionOpenWebsite},
    {"writeemail(", kActionWriteEmail},
    {"runappandexit(", kActionRunAppAndExit},
    {"runapp(", kActionRunApp},
    {"runpresentationandreturn(", kActionRunPresentationAndReturn},
    {"runpresentation(", kActionRunPresentation},
    {"opendialog(", kActionOpenDialog},
}};

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool StartsWithFolded(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (LowerAscii(text[i]) != word[i]) return false;
    return true;
}

bool EqualsFolded(std::string_view text, std::string_view word) {
    return text.size() == word.size() && StartsWithFolded(text, word);
}

// What stands between the "(" and the closing ")": the ")" is dropped when it is the last
// character, then one pair of quotation marks when both are there.
std::string_view CutArgument(std::string_view rest) {
    if (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return rest;
}

}  // namespace

TKvlActionInfo ParseActionText(std::string_view text) {
    TKvlActionInfo info;
    for (const TActionWord& w : kWholeWords) {
        if (EqualsFolded(text, w.word)) {
            info.Kind = w.kind;
            return info;  // "gotofirstslide" keeps number 0: the first slide
        }
    }
    for (const TActionWord& w : kArgumentWords) {
        if (!StartsWithFolded(text, w.word)) continue;
        // The argument starts right after the "(".
        const std::string_view arg = CutArgument(text.substr(w.word.size()));
        info.Kind = w.kind;
        if (w.kind == kActionGotoSlide) {
            // e.g. "GotoSlide(3)" gives kind 7 and number 3; "gotoslide(intro)" gives number -1
            // and text "intro".
            if (auto n = ParseIniInteger(arg)) {
                info.Number = *n;
            } else {
                info.Number = -1;
                info.Text = std::string(arg);
            }
        } else {
            info.Text = std::string(arg);
        }
        return info;
    }
    // Nothing matched, e.g. "gotoslide" without "(" or "exit " with a trailing blank: the kind
    // stays kActionNone.
    return info;
}

}  // namespace kv
