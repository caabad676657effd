/*
 * Tests ParseActionText, which turns an action's text into a kind, a slide number and a text
 * argument. Each known word has its own kind code. Words match in any case, and the argument keeps
 * its case. Arguments may be quoted, unquoted, empty or unclosed. Any text that is not exactly a
 * known word, with or without a parenthesised argument, gives kind 0.
 */
#include "model/action.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// kind is the expected action code, with 0 meaning no action. number is the slide number: 0 where
// none is given, and -1 when the slide is named rather than numbered. arg is the expected text
// argument.
struct ActionCase {
    const char* text;
    int kind;
    int number;
    const char* arg;
};

TEST(ActionText, Vocabulary) {
    // gotofirstslide and gotoslide(n) share kind 7; the first slide is the one with number 0. The
    // quoted URL holds parentheses of its own, so the argument is cut at the closing quote, not at
    // the first ")".
    const ActionCase cases[] = {
        {"exit", 1, 0, ""},
        {"prevslide", 2, 0, ""},
        {"nextslide", 3, 0, ""},
        {"help", 4, 0, ""},
        {"pause", 5, 0, ""},
        {"print", 6, 0, ""},
        {"gotofirstslide", 7, 0, ""},
        {"gotoslide(3)", 7, 3, ""},
        {"openwebsite(\"https://example.org/a?b=(c)\")", 8, 0, "https://example.org/a?b=(c)"},
        {"writeemail(\"someone@example.org\")", 9, 0, "someone@example.org"},
        {"runapp(\"tool --flag\")", 10, 0, "tool --flag"},
        {"runappandexit(\"tool\")", 11, 0, "tool"},
        {"runpresentation(\"other.kvshow\")", 12, 0, "other.kvshow"},
        {"stop", 13, 0, ""},
        {"runpresentationandreturn(\"other.kvshow\")", 14, 0, "other.kvshow"},
        {"opendialog(\"About\")", 15, 0, "About"},
        {"closedialog", 16, 0, ""},
        {"saveslide", 17, 0, ""},
        {"changeprinter", 18, 0, ""},
        // Words in capitals are the same words; the argument keeps its case.
        {"NEXTSLIDE", 3, 0, ""},
        {"GotoSlide(12)", 7, 12, ""},
        {"OpenDialog(\"Credits\")", 15, 0, "Credits"},
        // A slide named instead of numbered.
        {"gotoslide(Intro)", 7, -1, "Intro"},
        {"gotoslide(\"Intro\")", 7, -1, "Intro"},
        {"gotoslide()", 7, -1, ""},
        // Arguments cut safely: empty, unquoted, unclosed.
        {"runapp()", 10, 0, ""},
        {"runapp(", 10, 0, ""},
        {"runapp(\")", 10, 0, "\""},
        {"openwebsite(example.org)", 8, 0, "example.org"},
        {"opendialog(\"About", 15, 0, "\"About"},
        {"gotoslide(5", 7, 5, ""},
        // Nothing else is an action.
        {"", 0, 0, ""},
        {"next slide", 0, 0, ""},
        {"exit ", 0, 0, ""},
        {"gotoslide", 0, 0, ""},
        {"launch(\"x\")", 0, 0, ""},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The case text goes into a std::string argument, and Text is compared with the expected C
        // string through EXPECT_EQ.
        const TKvlActionInfo a = ParseActionText(c.text);
        EXPECT_EQ(a.Kind, c.kind);
        EXPECT_EQ(a.Number, c.number);
        EXPECT_EQ(a.Text, c.arg);
    }
}

}  // namespace
}  // namespace kv
