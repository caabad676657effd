#pragma once
// The command line: a splitter, the command store that files switches ("-name") and their
// values, and the process-wide store built from the program's own command line. The same
// splitter and store read the parameter text of actions that start another show.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"

namespace kv {

// One value of a switch.
class TCommandItem : public TRefObject {
public:
    explicit TCommandItem(std::string value) : value_(std::move(value)) {}
    const std::string& Value() const { return value_; }
    // The value as a decimal integer, or def when it is not one.
    int32_t IntegerValue(int32_t def) const;

private:
    std::string value_;
};

// A switch (its name in lower case) with its values in command-line order.
class TCommand : public TRefObject {
public:
    explicit TCommand(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    const std::vector<TRef<TCommandItem>>& Items() const { return items_; }
    void Add(std::string value) { items_.push_back(MakeRef<TCommandItem>(std::move(value))); }

private:
    std::string name_;
    std::vector<TRef<TCommandItem>> items_;
};

// Switches keyed by lower-cased name in a hash table of 251 chains (ELF hash). Names given
// to the lookups are lower-cased first; the empty name holds the values that precede the
// first switch.
class TCommandsStorage : public TRefObject {
public:
    static constexpr size_t kBucketCount = 251;

    // The entry of a name, created when missing.
    TCommand& Obtain(std::string_view name);
    // The entry of a name, or null.
    const TCommand* Find(std::string_view name) const;

    bool HasSwitch(std::string_view name) const { return Find(name) != nullptr; }
    // False when the switch is absent or has no value at that index.
    bool SwitchValue(std::string_view name, size_t index, std::string& value) const;
    size_t ValueCount(std::string_view name) const;
    size_t Count() const { return count_; }
    void Clear();

protected:
    void Dispose() override;

private:
    std::array<std::vector<TRef<TCommand>>, kBucketCount> buckets_;
    size_t count_ = 0;
};

// ELF hash (System V ABI) over the bytes of a key.
uint32_t ElfHash(std::string_view key);

// Parses a decimal integer (optional sign, digits, within int32); false otherwise.
bool ParseDecimalInt32(std::string_view text, int32_t& value);

// Appends the tokens of text: runs of characters above code 32, where blanks inside double
// quotation marks do not end a token; every quotation mark is then removed (a token of
// quotation marks alone becomes an empty token).
void SplitCommandLine(std::string_view text, std::vector<std::string>& tokens);
// Splits text into tokens and files every non-empty token into the store: "-name" makes
// name (lower-cased) the current switch, any other token is a value of the current one.
void ParseCommandLine(std::string_view text, std::vector<std::string>& tokens, TCommandsStorage& store);
// Joins program arguments into one command-line text that splits back into them.
std::string JoinCommandLine(const std::vector<std::string>& args);

// Where a show starts: slide N gives N-1 (is_time off), else time N gives N-1 (is_time
// on); a value that is not a positive integer gives 0; neither switch gives 0.
struct TStartPosition {
    int32_t value = 0;
    bool is_time = false;
};
TStartPosition StartPosition(const TCommandsStorage& store);

// The process-wide command line, built at start-up (or, when nobody did, on first use
// from the operating system's record of the process arguments).
void InitCommandLine(int argc, const char* const* argv);
void InitCommandLine(std::string_view text);
const std::string& CommandLineText();
const TCommandsStorage& Commands();
// Every token after quote removal, the program path first.
const std::vector<std::string>& RawTokens();
bool HasSwitch(std::string_view name);
bool SwitchValue(std::string_view name, size_t index, std::string& value);
size_t ValueCount(std::string_view name);
// Exact, case-sensitive comparison with each raw token.
bool HasRawToken(std::string_view token);

}  // namespace kv
