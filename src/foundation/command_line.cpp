/*
 * Parses command-line text into tokens and into values grouped under lowercased switch names, kept
 * in a fixed set of hash buckets. The process-wide command line is parsed lazily from FileAPI's
 * command line on first use, and InitCommandLine replaces it. The lookup helpers all read that one
 * store.
 */
#include "foundation/command_line.h"

#include <memory>

#include "foundation/file_api.h"
#include "foundation/text_decode.h"

namespace kv {

int32_t TCommandItem::IntegerValue(int32_t def) const {
    int32_t v;
    // Text that is not a plain decimal int32 yields the default.
    return ParseDecimalInt32(value_, v) ? v : def;
}

// The classic ELF hash: each byte shifts in four bits, and a set top nibble is folded back into
// bits 4 to 7, so the result keeps 28 bits. Example: "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
uint32_t ElfHash(std::string_view key) {
    uint32_t h = 0;
    for (char c : key) {
        h = (h << 4) + uint8_t(c);
        if (h >= 0x10000000u) h = (h ^ ((h >> 28) << 4)) & 0x0FFFFFFFu;
    }
    return h;
}

TCommand& TCommandsStorage::Obtain(std::string_view name) {
    // Names are lowercased, so switches match regardless of case; a repeated switch returns the
    // existing command and its values accumulate.
    std::string key = LowerCaseUtf8(name);
    auto& chain = buckets_[ElfHash(key) % kBucketCount];
    for (auto& cmd : chain)
        if (cmd->Name() == key) return *cmd;
    chain.push_back(MakeRef<TCommand>(std::move(key)));
    ++count_;
    return *chain.back();
}

const TCommand* TCommandsStorage::Find(std::string_view name) const {
    std::string key = LowerCaseUtf8(name);
    for (const auto& cmd : buckets_[ElfHash(key) % kBucketCount])
        if (cmd->Name() == key) return cmd.get();
    return nullptr;
}

bool TCommandsStorage::SwitchValue(std::string_view name, size_t index, std::string& value) const {
    const TCommand* cmd = Find(name);
    if (!cmd || index >= cmd->Items().size()) return false;
    value = cmd->Items()[index]->Value();
    return true;
}

size_t TCommandsStorage::ValueCount(std::string_view name) const {
    const TCommand* cmd = Find(name);
    return cmd ? cmd->Items().size() : 0;
}

void TCommandsStorage::Clear() {
    for (auto& chain : buckets_) chain.clear();
    count_ = 0;
}

void TCommandsStorage::Dispose() {
    Clear();
    TRefObject::Dispose();
}

// Accepts an optional sign followed by digits only, with no blanks; "", "+" and "-" fail. The loop
// allows INT32_MAX + 1 so that "-2147483648" passes, while "2147483648" fails at the range check
// below.
bool ParseDecimalInt32(std::string_view text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = int32_t(v);
    return true;
}

namespace {
// Unsigned, so UTF-8 bytes at or above 128 are not blanks, while control characters are.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

// A quotation mark toggles quoting, and blanks inside quotes stay in the token. Example: a "b c"d
// gives the tokens a and b cd; "" gives an empty token.
void SplitCommandLine(std::string_view text, std::vector<std::string>& tokens) {
    size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) return;
        std::string token;
        bool quoted = false;
        for (; i < text.size() && (quoted || !IsBlank(text[i])); ++i) {
            if (text[i] == '"')
                quoted = !quoted;  // quotation marks never reach the token
            else
                token += text[i];
        }
        tokens.push_back(std::move(token));
    }
}

void ParseCommandLine(std::string_view text, std::vector<std::string>& tokens, TCommandsStorage& store) {
    // Tokens already in the vector are kept; only the newly split ones are parsed.
    size_t first = tokens.size();
    SplitCommandLine(text, tokens);
    TCommand* current = nullptr;  // the empty name until the first switch
    for (size_t i = first; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t.empty()) continue;
        if (t[0] == '-') {
            // A lone "-" opens a switch with the empty name.
            current = &store.Obtain(std::string_view(t).substr(1));
        } else {
            // Values before the first switch gather under the empty name.
            if (!current) current = &store.Obtain("");
            current->Add(t);
        }
    }
}

// Quotation marks are removed and arguments that are empty or contain blanks are wrapped in
// quotes, so SplitCommandLine gives the same arguments back.
std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) {
        bool quote = arg.empty();
        std::string clean;
        for (char c : arg) {
            if (c == '"') continue;  // the splitter would drop it anyway
            if (IsBlank(c)) quote = true;
            clean += c;
        }
        if (!text.empty()) text += ' ';
        text += quote ? "\"" + clean + "\"" : clean;
    }
    return text;
}

TStartPosition StartPosition(const TCommandsStorage& store) {
    TStartPosition pos;
    std::string value;
    // -slide wins over -time when both are given.
    if (store.SwitchValue("slide", 0, value)) {
        pos.is_time = false;
    } else if (store.SwitchValue("time", 0, value)) {
        pos.is_time = true;
    } else {
        return pos;
    }
    int32_t n;
    // The value is 1-based on the command line. Example: -slide 3 gives 2; a value that is
    // missing, unparsable or not positive gives 0.
    pos.value = ParseDecimalInt32(value, n) && n > 0 ? n - 1 : 0;
    return pos;
}

namespace {
struct ProcessCommandLine {
    std::string text;
    std::vector<std::string> tokens;
    TRef<TCommandsStorage> store = MakeRef<TCommandsStorage>();

    void Parse(std::string_view t) {
        text = std::string(t);
        tokens.clear();
        store->Clear();
        ParseCommandLine(text, tokens, *store);
    }
};

ProcessCommandLine& Process() {
    // Allocated once and never deleted, so the command line stays readable during static
    // destruction at exit.
    static ProcessCommandLine* p = [] {
        auto* cl = new ProcessCommandLine();
        cl->Parse(FileAPI().CommandLine());
        return cl;
    }();
    return *p;
}
}  // namespace

void InitCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // A null argv entry becomes an empty argument; argv[0] is included and so falls under the
    // empty name unless it starts with "-".
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    InitCommandLine(JoinCommandLine(args));
}

void InitCommandLine(std::string_view text) { Process().Parse(text); }
const std::string& CommandLineText() { return Process().text; }
const TCommandsStorage& Commands() { return *Process().store; }
const std::vector<std::string>& RawTokens() { return Process().tokens; }
bool HasSwitch(std::string_view name) { return Commands().HasSwitch(name); }
bool SwitchValue(std::string_view name, size_t index, std::string& value) {
    return Commands().SwitchValue(name, index, value);
}
size_t ValueCount(std::string_view name) { return Commands().ValueCount(name); }

// Compares raw tokens exactly, with case and any leading "-".
bool HasRawToken(std::string_view token) {
    for (const auto& t : RawTokens())
        if (t == token) return true;
    return false;
}

}  // namespace kv
