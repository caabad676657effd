// kvtool ini FILE [--get PATH] [--int PATH] [--real PATH] [--flag PATH] [--json] [--write OUT]
// Reads an INI document and answers questions about it, in the order the options are given.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "config/ini.h"
#include "foundation/exceptions.h"
#include "json_out.h"

namespace kvtool {

namespace {

// Writes the text with fwrite rather than printf, so '%' signs and embedded NUL bytes in values
// pass through unchanged. Empty text gives a bare newline.
void PutLine(std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// Recurses through the document tree. A named item becomes key/value and an unnamed one becomes
// text. Sections and the file become "section" with their own items, and objects become "object"
// plus "class" with their items.
void AppendJsonItems(std::string& out, const kv::TIniList& list) {
    out += "\"items\": [";
    bool first = true;
    for (const kv::TIniItem* item : list.Items()) {
        if (!first) out += ", ";
        first = false;
        switch (item->Kind()) {
            case kv::TIniKind::kItem:
                if (item->HasName()) {
                    out += "{\"key\": ";
                    AppendJsonString(out, item->Name());
                    out += ", \"value\": ";
                    AppendJsonString(out, item->Value());
                } else {
                    out += "{\"text\": ";
                    AppendJsonString(out, item->Value());
                }
                break;
            case kv::TIniKind::kSection:
            case kv::TIniKind::kFile:
                out += "{\"section\": ";
                AppendJsonString(out, item->Name());
                out += ", ";
                // The cast relies on section and file items being lists; objects are cast the same
                // way below.
                AppendJsonItems(out, static_cast<const kv::TIniList&>(*item));
                break;
            case kv::TIniKind::kObject:
                out += "{\"object\": ";
                AppendJsonString(out, item->Name());
                out += ", \"class\": ";
                AppendJsonString(out, item->Value());
                out += ", ";
                AppendJsonItems(out, static_cast<const kv::TIniList&>(*item));
                break;
        }
        out += "}";
    }
    out += "]";
}

// Kept in command-line order, so each answer appears in the order its option was given, e.g.
// "--get a --json --get b" prints a, then the document, then b.
struct Action {
    std::string option;
    std::string argument;
};

}  // namespace

int RunIni(const std::vector<std::string>& args) {
    std::string file;
    std::vector<Action> actions;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // These options consume the next argument as their path or output name; --json takes none.
        if (a == "--get" || a == "--int" || a == "--real" || a == "--flag" || a == "--write") {
            actions.push_back({a, TakeValue(args, i)});
        } else if (a == "--json") {
            actions.push_back({a, {}});
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            throw UsageError("more than one file: " + a);
        }
    }
    if (file.empty()) throw UsageError("no file given");

    kv::TRef<kv::TIniFile> doc = kv::MakeRef<kv::TIniFile>();
    if (!doc->LoadFromFile(file)) throw kv::EStreamReadError("Cannot read the text of " + file);

    for (const Action& act : actions) {
        // Prints the whole document as a single JSON object on one line.
        if (act.option == "--json") {
            std::string out = "{";
            AppendJsonItems(out, *doc);
            out += "}";
            PutLine(out);
            continue;
        }
        if (act.option == "--write") {
            doc->SaveToFile(act.argument);
            continue;
        }
        // The item is looked up once per action. A missing item prints an empty line for --get and
        // "default" for the typed reads.
        const kv::TIniItem* item = doc->FindPath(act.argument);
        if (act.option == "--get") {
            PutLine(item ? item->Value() : std::string_view());
        } else if (act.option == "--int") {
            // A value that is present but does not parse also prints "default", the same as a
            // missing item.
            auto v = item ? kv::ParseIniInteger(item->Value()) : std::nullopt;
            PutLine(v ? kv::FormatIniInteger(*v) : "default");
        } else if (act.option == "--real") {
            auto v = item ? kv::ParseIniReal(item->Value()) : std::nullopt;
            PutLine(v ? kv::FormatIniReal(*v) : "default");
        } else if (act.option == "--flag") {
            auto v = item ? kv::ParseIniFlag(item->Value()) : std::nullopt;
            PutLine(v ? kv::FormatIniFlag(*v) : "default");
        }
    }
    return kExitOk;
}

}  // namespace kvtool
