#pragma once
// INI documents: the one text configuration format (the project, the container directory,
// effect, theme and navigation-bar descriptions). A document is parsed once into a tree that
// keeps every line, so it writes back in the same order.
//
//   TRef<TIniFile> doc = MakeRef<TIniFile>();
//   doc->LoadFromFile(path);                                  // or LoadFromBytes / LoadFromStream
//   int w = doc->ReadInteger("Main", "opt_width", 800);       // section, key, default
//   for (TIniSection* s : doc->Sections()) ...                // file order
//   for (TIniObject* o : slide->Objects()) o->ReadReal("X", 0.0);
//   doc->FindPath("Slide3:Title:Text");                       // read-only, nullptr when missing
//   doc->FindOrCreatePath("Main:opt_loop")->SetFlag(true);
//
// Tree: TIniFile (the document; its own lines before the first section, then its sections)
// > TIniSection > TIniObject ("object" ... "end" blocks, nested) > TIniItem (a key line, or a
// text line: comment, blank or unparsed line, with an empty name). Names compare with simple
// Unicode case folding; when a list holds several children of one name the last wins. Values
// are UTF-8 bytes, converted only when read. A list owns its children (one reference each);
// pointers returned by lookups stay valid while the item is in the document.
//
// Threads: lookups on a document that nobody changes may run on several threads at once
// (the lazily built name index is published atomically); any change needs exclusive access.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/encoding.h"
#include "config/ini_value.h"
#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TIniList;
class TIniObject;
class TIniSection;
class TIniFile;

enum class TIniKind : uint8_t { kItem, kObject, kSection, kFile };

// Writes lines with CR LF ends, to a string or in pieces of 32768 bytes to a stream.
class TIniWriter {
public:
    explicit TIniWriter(TStream* stream = nullptr) : stream_(stream) {}
    void Indent(int count) { out_.append(size_t(count), ' '); }
    void Put(std::string_view bytes);
    void EndLine();
    // Writes out what is buffered (stream only).
    void Flush();
    std::string TakeText() { return std::move(out_); }

private:
    TStream* stream_;
    std::string out_;
};

// Memory for the nodes a parse creates: one bump allocation per line (the node and its
// bytes together) instead of several heap blocks, and a few large frees when the last node
// goes. Every node allocated here holds one reference of the arena.
class TIniArena {
public:
    TIniArena() = default;
    TIniArena(const TIniArena&) = delete;
    TIniArena& operator=(const TIniArena&) = delete;
    void* Allocate(size_t size);
    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    ~TIniArena();
    static constexpr size_t kBlock = 256 * 1024;
    std::atomic<int64_t> refs_{1};
    std::vector<char*> blocks_;
    char* next_ = nullptr;
    size_t left_ = 0;
};

// One line: a key (name and value) or a text line (empty name, the text as value).
class TIniItem : public TRefObject {
public:
    explicit TIniItem(std::string_view name = {}, std::string_view value = {});

    TIniKind Kind() const { return kind_; }
    bool IsList() const { return kind_ != TIniKind::kItem; }
    bool IsKey() const { return kind_ == TIniKind::kItem && name_len_ != 0; }
    bool HasName() const { return name_len_ != 0; }
    // Name() and Value() view the item's own bytes: valid until the item changes or goes.
    std::string_view Name() const { return {text_, name_len_}; }
    // The value of a key, the text of a text line, the class text of an object.
    std::string_view Value() const { return {text_ + name_len_, value_len_}; }
    // Renames the item (its list's name index follows).
    void SetName(std::string_view name);

    TIniList* Owner() const { return owner_; }
    int32_t Index() const { return index_; }

    // Value conversions; a value that does not convert gives the default.
    std::string AsText() const { return std::string(Value()); }
    int32_t AsInteger(int32_t def) const { return ParseIniInteger(Value()).value_or(def); }
    int64_t AsInt64(int64_t def) const { return ParseIniInt64(Value()).value_or(def); }
    double AsReal(double def) const { return ParseIniReal(Value()).value_or(def); }
    bool AsFlag(bool def) const { return ParseIniFlag(Value()).value_or(def); }
    // Position of the first candidate equal to the value (folded unless case matters).
    int32_t AsIndex(std::span<const std::string_view> candidates, bool ignore_case, int32_t def) const;
    TCommaList AsCommaList(char separator = ',') const { return TCommaList(std::string(Value()), separator); }

    void SetText(std::string_view value) { SetBytes(Name(), value); }
    void SetInteger(int32_t value) { SetText(FormatIniInteger(value)); }
    void SetInt64(int64_t value) { SetText(FormatIniInteger(value)); }
    void SetReal(double value) { SetText(FormatIniReal(value)); }
    void SetFlag(bool value) { SetText(FormatIniFlag(value)); }

    // A deep copy, not in any list.
    virtual TRef<TIniItem> Clone() const;
    // Writes the line (or block) at an indentation of `indent` spaces.
    virtual void Write(TIniWriter& writer, int indent) const;

    // Nodes come from the heap or from an arena; either way `delete` gives them back.
    static void* operator new(size_t size);
    static void* operator new(size_t size, TIniArena& arena, size_t extra);
    static void operator delete(void* p);
    static void operator delete(void* p, TIniArena& arena, size_t extra);

protected:
    // `inline_text`, when given, is room for the name and value bytes right behind the node.
    TIniItem(TIniKind kind, std::string_view name, std::string_view value, char* inline_text = nullptr);
    ~TIniItem() override;
    // An item freed while it is still in a list leaves that list.
    void Dispose() override;

private:
    friend class TIniList;
    friend class TIniParser;

    void SetBytes(std::string_view name, std::string_view value);

    TIniList* owner_ = nullptr;
    int32_t index_ = -1;
    TIniKind kind_;
    bool heap_text_ = false;
    uint32_t name_len_ = 0;
    uint32_t value_len_ = 0;
    uint32_t capacity_ = 0;
    char* text_ = nullptr;  // the name bytes followed by the value bytes
};

// Reads through the nullable result of a lookup: the default when the item is missing.
inline std::string ReadIniText(const TIniItem* item, std::string_view def = {}) {
    return std::string(item ? item->Value() : def);
}
inline int32_t ReadIniInteger(const TIniItem* item, int32_t def) {
    return item ? item->AsInteger(def) : def;
}
inline int64_t ReadIniInt64(const TIniItem* item, int64_t def) {
    return item ? item->AsInt64(def) : def;
}
inline double ReadIniReal(const TIniItem* item, double def) {
    return item ? item->AsReal(def) : def;
}
inline bool ReadIniFlag(const TIniItem* item, bool def) {
    return item ? item->AsFlag(def) : def;
}

// An ordered list of child lines with a name index.
class TIniList : public TIniItem {
public:
    int32_t Count() const { return int32_t(children_.size()); }
    TIniItem* Item(int32_t index) const { return children_[size_t(index)]; }
    // The children in file order.
    std::span<TIniItem* const> Items() const { return children_; }
    int32_t NamedCount() const { return named_count_; }
    // Where find-or-create puts new keys: after the last named line, before trailing
    // comments and blank lines.
    int32_t InsertPoint() const { return insert_point_; }

    // The last named child with that name (key, object or section), or nullptr.
    TIniItem* FindItem(std::string_view name) const;
    // The last key with that name, or nullptr.
    TIniItem* FindKey(std::string_view name) const;
    // The key named stem followed by the decimal number ("Slide" 3 -> "Slide3").
    TIniItem* FindNumberedKey(std::string_view stem, int64_t number) const;
    // The last key of that name, else a new key with an empty value at the insertion point.
    TIniItem* FindOrCreateKey(std::string_view name);

    // Child objects in file order.
    std::span<TIniObject* const> Objects() const { return objects_; }
    TIniObject* FirstObject() const { return objects_.empty() ? nullptr : objects_.front(); }
    TIniObject* NextObject(const TIniObject* after) const;
    // The last object with that name (and class text), or nullptr.
    TIniObject* FindObject(std::string_view name) const;
    TIniObject* FindObject(std::string_view name, std::string_view class_text) const;
    // The last object of that name, else a new one (empty class) at the insertion point.
    TIniObject* FindOrCreateObject(std::string_view name);

    // Paths split at ":": leading parts name objects ("" is the first object), the last
    // part names the key. In a document the first part names a section ("" is the
    // document itself) when there are at least two parts.
    // Read-only: nullptr when any part is missing.
    virtual TIniItem* FindPath(std::string_view path) const;
    // Creates what is missing: sections, objects (at the insertion point), the key.
    virtual TIniItem* FindOrCreatePath(std::string_view path);

    // Key values with defaults (the default when the key is missing or does not convert).
    std::string ReadText(std::string_view name, std::string_view def = {}) const {
        return ReadIniText(FindKey(name), def);
    }
    int32_t ReadInteger(std::string_view name, int32_t def) const {
        return ReadIniInteger(FindKey(name), def);
    }
    int64_t ReadInt64(std::string_view name, int64_t def) const { return ReadIniInt64(FindKey(name), def); }
    double ReadReal(std::string_view name, double def) const { return ReadIniReal(FindKey(name), def); }
    bool ReadFlag(std::string_view name, bool def) const { return ReadIniFlag(FindKey(name), def); }
    // Writes create the key when missing.
    void WriteText(std::string_view name, std::string_view value) { FindOrCreateKey(name)->SetText(value); }
    void WriteInteger(std::string_view name, int32_t value) { FindOrCreateKey(name)->SetInteger(value); }
    void WriteInt64(std::string_view name, int64_t value) { FindOrCreateKey(name)->SetInt64(value); }
    void WriteReal(std::string_view name, double value) { FindOrCreateKey(name)->SetReal(value); }
    void WriteFlag(std::string_view name, bool value) { FindOrCreateKey(name)->SetFlag(value); }

    // Structure. The list takes the reference it is given; the item must not be in a list.
    TIniItem* Insert(int32_t index, TRef<TIniItem> item);
    TIniItem* Append(TRef<TIniItem> item) { return Insert(Count(), std::move(item)); }
    TIniItem* AddKey(std::string_view name, std::string_view value);
    TIniItem* AddText(std::string_view text);
    TIniObject* AddObject(std::string_view name, std::string_view class_text);
    // Takes the item out of this list and hands its reference to the caller.
    TRef<TIniItem> Remove(TIniItem* item);
    // Frees all children.
    virtual void Clear();
    // A new empty list of the same kind.
    virtual TRef<TIniList> NewEmpty() const = 0;
    // Replaces the children by deep copies of the source's children.
    virtual void Assign(const TIniList& source);

    TRef<TIniItem> Clone() const override;
    void Write(TIniWriter& writer, int indent) const override;

protected:
    TIniList(TIniKind kind, std::string_view name, std::string_view value, char* inline_text = nullptr);
    ~TIniList() override;
    void Dispose() override;

    // Where a new key or object goes.
    virtual int32_t NewKeyIndex() const { return insert_point_; }
    // Hooks for lists that track some of their children (the document its sections).
    virtual void ChildInserted(TIniItem*) {}
    virtual void ChildRemoved(TIniItem*) {}
    void WriteChildren(TIniWriter& writer, int indent) const;

    // The last named child of that kind with that name, or nullptr.
    TIniItem* FindLastOfKind(std::string_view name, TIniKind kind) const;

private:
    friend class TIniItem;
    friend class TIniParser;
    struct NameIndex;

    // Appends an item that has no owner yet, taking its creation reference (parser).
    void AppendOwned(TIniItem* item);
    void Detach(TIniItem* item);
    NameIndex* LookupIndex() const;
    // The named child with the highest index whose kind passes the filter.
    template <class Filter>
    TIniItem* FindLast(std::string_view name, Filter filter) const;
    void DropIndex();

    std::vector<TIniItem*> children_;
    std::vector<TIniObject*> objects_;
    int32_t named_count_ = 0;
    int32_t insert_point_ = 0;
    mutable std::atomic<NameIndex*> name_index_{nullptr};
};

// A named, typed block: the name is the object name, the value its class text.
class TIniObject : public TIniList {
public:
    explicit TIniObject(std::string_view name = {}, std::string_view class_text = {})
        : TIniList(TIniKind::kObject, name, class_text) {}
    std::string_view ClassText() const { return Value(); }
    // Position among the parent's objects.
    int32_t ObjectIndex() const { return object_index_; }

    TRef<TIniList> NewEmpty() const override;
    void Write(TIniWriter& writer, int indent) const override;

private:
    friend class TIniList;
    friend class TIniParser;
    TIniObject(std::string_view name, std::string_view class_text, char* inline_text)
        : TIniList(TIniKind::kObject, name, class_text, inline_text) {}

    int32_t object_index_ = -1;
};

class TIniSection : public TIniList {
public:
    explicit TIniSection(std::string_view name = {}) : TIniList(TIniKind::kSection, name, {}) {}
    TRef<TIniList> NewEmpty() const override;
    void Write(TIniWriter& writer, int indent) const override;

protected:
    TIniSection(TIniKind kind, std::string_view name) : TIniList(kind, name, {}) {}

private:
    friend class TIniParser;
    TIniSection(std::string_view name, char* inline_text)
        : TIniList(TIniKind::kSection, name, {}, inline_text) {}
};

// The whole document.
class TIniFile : public TIniSection {
public:
    // Object blocks nest at most this deep; deeper "object" lines are kept as text lines.
    static constexpr int kMaxObjectDepth = 256;
    // Texts of this size or more are refused.
    static constexpr int64_t kMaxTextSize = kMaxTextStreamSize;

    TIniFile();

    // Loading clears the document first. The encoding comes from the byte order mark:
    // UTF-8, UTF-16 little-endian, else the 8-bit code page of show files.
    // The whole stream, from its start (the foundation's text read-in); false when it cannot
    // be read as text (a read error, 128 MiB or more).
    bool LoadFromStream(TStream& stream);
    // Raises EFileOpenError when the file cannot be opened; false as LoadFromStream.
    bool LoadFromFile(const std::string& path);
    // False when the bytes are too many to be a text.
    bool LoadFromBytes(std::string_view bytes);
    // UTF-8 without a byte order mark.
    void LoadFromUtf8(std::string_view text);
    // How the last load found the text.
    TTextEncoding Encoding() const { return encoding_; }

    void SaveToStream(TStream& stream, bool with_mark = true) const;
    // Always with the byte order mark; raises the EFileError family on failure.
    void SaveToFile(const std::string& path) const;
    std::string SaveToUtf8(bool with_mark = false) const;

    // The section with that name (the last if several), or nullptr; "" is the document.
    TIniSection* Section(std::string_view name) const;
    TIniSection* SectionOrCreate(std::string_view name);
    std::span<TIniSection* const> Sections() const { return sections_; }

    using TIniList::ReadFlag;
    using TIniList::ReadInt64;
    using TIniList::ReadInteger;
    using TIniList::ReadReal;
    using TIniList::ReadText;
    using TIniList::WriteInteger;
    using TIniList::WriteText;
    std::string ReadText(std::string_view section, std::string_view key, std::string_view def) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    int64_t ReadInt64(std::string_view section, std::string_view key, int64_t def) const;
    double ReadReal(std::string_view section, std::string_view key, double def) const;
    bool ReadFlag(std::string_view section, std::string_view key, bool def) const;
    void WriteText(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

    TIniItem* FindPath(std::string_view path) const override;
    TIniItem* FindOrCreatePath(std::string_view path) override;

    void Clear() override;
    TRef<TIniList> NewEmpty() const override;
    void Assign(const TIniList& source) override;
    void Write(TIniWriter& writer, int indent) const override;

protected:
    // New lines of the document itself stay before its first section.
    int32_t NewKeyIndex() const override;
    void ChildInserted(TIniItem* item) override;
    void ChildRemoved(TIniItem* item) override;

private:
    TIniItem* Key(std::string_view section, std::string_view key) const;

    std::vector<TIniSection*> sections_;
    TTextEncoding encoding_ = TTextEncoding::Utf8;
};

}  // namespace kv
