// The line parser and the tree builder of INI documents.

#include <cstring>
#include <new>
#include <utility>

#include "config/ini.h"

namespace kv {

namespace {

// Blank: every byte from 0 to 32 except the line ends 10 and 13.
struct CharClasses {
    bool blank[256] = {};
    bool ident[256] = {};
    bool stop[256] = {};  // line ends and "=", where the line scan pauses
    CharClasses() {
        for (int b = 0; b <= 32; ++b) blank[b] = b != 10 && b != 13;
        for (int b = '0'; b <= '9'; ++b) ident[b] = true;
        for (int b = 'A'; b <= 'Z'; ++b) ident[b] = ident[b + 32] = true;
        ident[int('_')] = true;
        stop[10] = stop[13] = stop[int('=')] = true;
    }
};
const CharClasses kClasses;

inline bool IsBlank(uint8_t b) {
    return kClasses.blank[b];
}

inline size_t TrimEnd(const uint8_t* p, size_t begin, size_t end) {
    while (end > begin && IsBlank(p[end - 1])) --end;
    return end;
}

inline size_t SkipBlanks(const uint8_t* p, size_t pos, size_t end) {
    while (pos < end && IsBlank(p[pos])) ++pos;
    return pos;
}

// True when the line at q (ending at e) starts with the word (letters without regard to
// case), not followed by an identifier byte nor, after blanks, by "=". Sets after to the
// first non-blank byte behind the word.
inline bool IsWordLine(const uint8_t* p, size_t q, size_t e, const char* word, size_t len, size_t& after) {
    if (e - q < len) return false;
    for (size_t k = 0; k < len; ++k)
        if ((p[q + k] | 0x20) != uint8_t(word[k])) return false;
    size_t r = q + len;
    if (r < e && kClasses.ident[p[r]]) return false;
    r = SkipBlanks(p, r, e);
    if (r < e && p[r] == '=') return false;
    after = r;
    return true;
}

}  // namespace

// Builds the tree while it parses; a friend of the node classes for the fast append path.
class TIniParser {
public:
    static void Parse(TIniFile& doc, std::string_view text);

private:
    // A node with its bytes right behind it, in one allocation from the arena.
    template <class T, class... Args>
    static T* NewNode(TIniArena& arena, size_t text_size, Args&&... args) {
        void* memory = TIniItem::operator new(sizeof(T), arena, text_size);
        return ::new (memory) T(std::forward<Args>(args)..., static_cast<char*>(memory) + sizeof(T));
    }
};

void TIniParser::Parse(TIniFile& doc, std::string_view text) {
    TIniArena* arena = new TIniArena;  // the nodes keep it alive; this reference ends below
    struct Release {
        TIniArena* arena;
        ~Release() { arena->Release(); }
    } release{arena};
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    TIniList* section = &doc;        // the document or its current section
    std::vector<TIniList*> objects;  // open object blocks, innermost last
    objects.reserve(16);
    size_t too_deep = 0;             // "object" lines beyond the cap still open, kept as text
    auto current = [&]() -> TIniList* { return objects.empty() ? section : objects.back(); };
    auto add_item = [&](std::string_view name, std::string_view value) {
        current()->AppendOwned(
            NewNode<TIniItem>(*arena, name.size() + value.size(), TIniKind::kItem, name, value));
    };
    auto add_text = [&](std::string_view value) { add_item({}, value); };
    auto bytes = [&](size_t begin, size_t end) { return text.substr(begin, end - begin); };

    size_t pos = 0;
    while (pos < n) {
        // Find the first non-blank byte, the line end and the first "=".
        size_t q = SkipBlanks(p, pos, n);
        size_t e = q, eq = SIZE_MAX;
        for (;;) {
            while (e < n && !kClasses.stop[p[e]]) ++e;
            if (e < n && p[e] == '=') {
                if (eq == SIZE_MAX) eq = e;
                ++e;
                continue;
            }
            break;
        }
        // Consume one line end: CR LF, LF CR, CR or LF.
        size_t next = e;
        if (next < n) {
            uint8_t a = p[next++];
            if (next < n && (p[next] == 10 || p[next] == 13) && p[next] != a) ++next;
        }
        pos = next;

        if (q == e) {  // blank line
            add_text({});
            continue;
        }
        uint8_t first = p[q];
        if (first == ';' || first == '=') {
            add_text(bytes(q, TrimEnd(p, q, e)));
            continue;
        }
        if (first == '[') {
            size_t s = SkipBlanks(p, q + 1, e);
            const void* close = std::memchr(p + s, ']', e - s);
            if (!close) {
                // Not a header: only the byte after the blanks is kept ("[" when none follows).
                add_text(s < e ? bytes(s, s + 1) : std::string_view("["));
                continue;
            }
            size_t c = size_t(static_cast<const uint8_t*>(close) - p);
            std::string_view name = bytes(s, TrimEnd(p, s, c));
            if (too_deep > 0) {
                --too_deep;  // closes the innermost block, which is one kept as text
                continue;
            }
            if (!objects.empty()) {
                // A header inside an open object closes that object and is dropped.
                objects.pop_back();
                continue;
            }
            TIniSection* existing = name.empty() ? nullptr : doc.Section(name);
            if (existing) {
                section = existing;  // duplicate sections merge
            } else {
                auto* created = NewNode<TIniSection>(*arena, name.size(), name);
                doc.AppendOwned(created);
                section = created;
            }
            continue;
        }
        size_t after;
        if (IsWordLine(p, q, e, "object", 6, after)) {
            // Nesting is capped so that writing, copying and freeing a hostile document
            // cannot exhaust the stack; deeper "object" lines stay as text lines, and so do
            // their "end" lines, so the blocks above the cap keep their own lines.
            if (objects.size() >= size_t(TIniFile::kMaxObjectDepth)) {
                ++too_deep;
                add_text(bytes(q, TrimEnd(p, q, e)));
                continue;
            }
            size_t colon = e;
            for (size_t k = e; k > after; --k)
                if (p[k - 1] == ':') {
                    colon = k - 1;
                    break;
                }
            std::string_view name = bytes(after, TrimEnd(p, after, colon));
            std::string_view class_text;
            if (colon < e) {
                size_t cb = SkipBlanks(p, colon + 1, e);
                class_text = bytes(cb, TrimEnd(p, cb, e));
            }
            auto* object = NewNode<TIniObject>(*arena, name.size() + class_text.size(), name, class_text);
            current()->AppendOwned(object);
            objects.push_back(object);
            continue;
        }
        if (IsWordLine(p, q, e, "end", 3, after)) {
            if (too_deep > 0) {
                --too_deep;
                add_text(bytes(q, TrimEnd(p, q, e)));
            } else if (objects.empty())
                add_text("end");
            else
                objects.pop_back();
            continue;
        }
        if (eq != SIZE_MAX) {
            size_t vb = SkipBlanks(p, eq + 1, e);
            add_item(bytes(q, TrimEnd(p, q, eq)), bytes(vb, TrimEnd(p, vb, e)));
            continue;
        }
        add_text(bytes(q, TrimEnd(p, q, e)));
    }
}

void ParseIniText(TIniFile& doc, std::string_view text) {
    TIniParser::Parse(doc, text);
}

}  // namespace kv
