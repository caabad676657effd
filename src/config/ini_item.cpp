// TIniItem and TIniList: lines, lists, the name index and the insertion point.

#include <algorithm>
#include <cstring>

#include "config/case_fold.h"
#include "config/ini.h"
#include "foundation/assertion.h"
#include "foundation/exceptions.h"

namespace kv {

namespace {
// Source tag passed to every KV_ASSERT in this file.
constexpr const char* kSource = "VxLib\\vxIni";
}

// --- TIniItem ----------------------------------------------------------------------------

TIniItem::TIniItem(std::string_view name, std::string_view value) : TIniItem(TIniKind::kItem, name, value) {}

TIniItem::TIniItem(TIniKind kind, std::string_view name, std::string_view value, char* inline_text)
    : kind_(kind) {
    // With inline_text, the bytes sit in memory the node does not own, such as the arena space the
    // parser puts right behind it. The destructor frees text_ only when heap_text_ is set, which
    // only SetBytes does here. Capacity is the exact size, so any longer SetBytes moves to the
    // heap.
    if (inline_text) {
        text_ = inline_text;
        name_len_ = uint32_t(name.size());
        value_len_ = uint32_t(value.size());
        capacity_ = name_len_ + value_len_;
        if (!name.empty()) std::memcpy(text_, name.data(), name.size());
        if (!value.empty()) std::memcpy(text_ + name_len_, value.data(), value.size());
    } else {
        SetBytes(name, value);
    }
}

TIniItem::~TIniItem() {
    if (heap_text_) delete[] text_;
}

// Name and value are stored back to back in one buffer, name first. The buffer is reused when the
// pair fits. Two empty parts only zero the lengths and keep the buffer.
void TIniItem::SetBytes(std::string_view name, std::string_view value) {
    size_t need = name.size() + value.size();
    // Both lengths are stored as uint32_t, so the pair must stay below that range.
    KV_ASSERT(need < 0xFFFFFFFFu, "INI line too long", kSource);
    if (need == 0) {
        name_len_ = value_len_ = 0;
        return;
    }
    char* target = text_;
    bool fresh = need > capacity_;
    if (fresh) target = new char[need];
    // The new bytes may be parts of the old ones (a new value keeps the name): move them in
    // an order that does not overwrite what is still to be read.
    if (!fresh && name.data() == text_ && name.size() == name_len_) {
        std::memmove(target + name.size(), value.data(), value.size());
    } else {
        std::string copy;
        copy.reserve(need);
        copy.append(name).append(value);
        std::memcpy(target, copy.data(), need);
    }
    // The old heap buffer is freed only after the copy, since name or value may have pointed into
    // it.
    if (fresh) {
        if (heap_text_) delete[] text_;
        text_ = target;
        capacity_ = uint32_t(need);
        heap_text_ = true;
    }
    name_len_ = uint32_t(name.size());
    value_len_ = uint32_t(value.size());
}

void TIniItem::Dispose() {
    // Leaving the owner first keeps its child vector, counters and name index free of a pointer to
    // a disposed item.
    if (owner_) owner_->Detach(this);
    TRefObject::Dispose();
}

void TIniItem::SetName(std::string_view name) {
    bool had_name = HasName();
    std::string copy(name);  // the name may point into this item's own bytes
    SetBytes(copy, Value());
    if (!owner_) return;
    // Renaming changes what the list counts and where the index files the item.
    owner_->named_count_ += (HasName() ? 1 : 0) - (had_name ? 1 : 0);
    owner_->DropIndex();
}

// Returns the position of the first candidate equal to the value, or def. With value "Mid",
// candidates {"low","mid"} and ignore_case, the result is 1.
int32_t TIniItem::AsIndex(std::span<const std::string_view> candidates, bool ignore_case, int32_t def) const {
    for (size_t i = 0; i < candidates.size(); ++i)
        if (ignore_case ? SameName(Value(), candidates[i]) : Value() == candidates[i]) return int32_t(i);
    return def;
}

TRef<TIniItem> TIniItem::Clone() const {
    // Only the name and value are copied, into a new heap buffer; the copy has no owner.
    return MakeRef<TIniItem>(Name(), Value());
}

void TIniItem::Write(TIniWriter& writer, int indent) const {
    // An unnamed line with an empty value writes only the line end, giving a blank line. A named
    // one always writes "=", even with an empty value.
    if (!HasName()) {
        if (value_len_ != 0) {
            writer.Indent(indent);
            writer.Put(Value());
        }
    } else {
        writer.Indent(indent);
        writer.Put(Name());
        writer.Put("=");
        writer.Put(Value());
    }
    writer.EndLine();
}

// --- name index --------------------------------------------------------------------------

// Buckets of named children by folded-name hash. The bucket count is a power of two, at
// least 16 and at least the named count; chains run from the later child to the earlier.
struct TIniList::NameIndex {
    struct Entry {
        TIniItem* item;
        uint32_t hash;
        // Index in entries of the earlier entry in the same bucket, or -1 at the chain's end.
        int32_t next;
    };
    std::vector<int32_t> heads;
    std::vector<Entry> entries;
    uint32_t mask = 0;

    // For 40 named children the bucket count grows from 16 to 32 to 64, with mask 63.
    explicit NameIndex(int32_t named) {
        size_t buckets = 16;
        while (buckets < size_t(named)) buckets *= 2;
        heads.assign(buckets, -1);
        mask = uint32_t(buckets - 1);
        entries.reserve(size_t(named));
    }
    size_t Buckets() const { return heads.size(); }
    // The new entry becomes the bucket head, so chains list entries newest first.
    void Add(TIniItem* item) {
        uint32_t h = NameHash(item->Name());
        int32_t& head = heads[h & mask];
        entries.push_back({item, h, head});
        head = int32_t(entries.size() - 1);
    }
};

// Built lazily, even from const lookups, and published with compare-exchange. Concurrent readers
// of an unchanged list therefore all use one index, and a loser deletes its own copy.
TIniList::NameIndex* TIniList::LookupIndex() const {
    NameIndex* index = name_index_.load(std::memory_order_acquire);
    if (index) return index;
    auto* built = new NameIndex(named_count_);
    for (TIniItem* child : children_)
        if (child->HasName()) built->Add(child);
    NameIndex* expected = nullptr;
    if (name_index_.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) return built;
    delete built;  // another reader published the same index first
    return expected;
}

// The next lookup rebuilds from children_.
void TIniList::DropIndex() {
    delete name_index_.exchange(nullptr, std::memory_order_acq_rel);
}

// Returns the matching child with the highest position. Entries are compared by hash, then
// position, then filter, then the case-folded name. An empty name, or a list with no named
// children, gives null without building an index.
template <class Filter>
TIniItem* TIniList::FindLast(std::string_view name, Filter filter) const {
    if (name.empty() || named_count_ == 0) return nullptr;
    const NameIndex* index = LookupIndex();
    uint32_t h = NameHash(name);
    TIniItem* best = nullptr;
    // The whole chain is walked: an item inserted in front of an equal name must not win.
    for (int32_t e = index->heads[h & index->mask]; e >= 0;) {
        const NameIndex::Entry& entry = index->entries[size_t(e)];
        // Chain order is add order, not position order. A child inserted at index 0 after the
        // index was built heads its chain, so position decides, not chain order.
        if (entry.hash == h && (!best || entry.item->index_ > best->index_) && filter(entry.item) &&
            SameName(entry.item->Name(), name))
            best = entry.item;
        e = entry.next;
    }
    return best;
}

// --- TIniList ----------------------------------------------------------------------------

TIniList::TIniList(TIniKind kind, std::string_view name, std::string_view value, char* inline_text)
    : TIniItem(kind, name, value, inline_text) {}

TIniList::~TIniList() {
    DropIndex();
}

void TIniList::Dispose() {
    Clear();
    TIniItem::Dispose();
}

TIniItem* TIniList::FindItem(std::string_view name) const {
    return FindLast(name, [](const TIniItem*) { return true; });
}

TIniItem* TIniList::FindLastOfKind(std::string_view name, TIniKind kind) const {
    return FindLast(name, [kind](const TIniItem* item) { return item->Kind() == kind; });
}

TIniItem* TIniList::FindKey(std::string_view name) const {
    return FindLast(name, [](const TIniItem* item) { return item->Kind() == TIniKind::kItem; });
}

// For example, stem "Item" with 3 looks up "Item3", matching any kind of child, not keys only.
TIniItem* TIniList::FindNumberedKey(std::string_view stem, int64_t number) const {
    std::string name(stem);
    name += FormatIniInteger(number);
    return FindItem(name);
}

TIniItem* TIniList::FindOrCreateKey(std::string_view name) {
    if (TIniItem* key = FindKey(name)) return key;
    // The new key goes to NewKeyIndex, which TIniFile overrides to keep top-level keys ahead of
    // sections.
    return Insert(NewKeyIndex(), MakeRef<TIniItem>(name, std::string_view()));
}

TIniObject* TIniList::NextObject(const TIniObject* after) const {
    // Null when after is missing or belongs to another list; otherwise the next entry of objects_,
    // which is kept in child order.
    if (!after || after->Owner() != this) return nullptr;
    size_t next = size_t(after->object_index_) + 1;
    return next < objects_.size() ? objects_[next] : nullptr;
}

TIniObject* TIniList::FindObject(std::string_view name) const {
    return static_cast<TIniObject*>(
        FindLast(name, [](const TIniItem* item) { return item->Kind() == TIniKind::kObject; }));
}

TIniObject* TIniList::FindObject(std::string_view name, std::string_view class_text) const {
    return static_cast<TIniObject*>(FindLast(name, [class_text](const TIniItem* item) {
        return item->Kind() == TIniKind::kObject && SameName(item->Value(), class_text);
    }));
}

TIniObject* TIniList::FindOrCreateObject(std::string_view name) {
    if (TIniObject* object = FindObject(name)) return object;
    return static_cast<TIniObject*>(Insert(NewKeyIndex(), MakeRef<TIniObject>(name)));
}

namespace {

// Splits at every colon and keeps empty parts: "a::b" gives {"a","","b"}, and "" gives {""}, so
// parts is never empty.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = path.find(':', start);
        parts.push_back(path.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) return parts;
        start = colon + 1;
    }
}

}  // namespace

// Walks object parts and finds the key of the last part, creating what is missing when
// asked to.
static TIniItem* WalkPath(TIniList* list, std::span<const std::string_view> parts, bool create) {
    // Every part but the last names an object. An empty part takes the list's first object. If the
    // walk hits a missing object without create, the list becomes null and the result is null.
    for (size_t i = 0; i + 1 < parts.size() && list; ++i) {
        TIniObject* object = parts[i].empty() ? list->FirstObject() : list->FindObject(parts[i]);
        // With create set, a missing object is made here, including an unnamed one for an empty
        // part when the list has no object.
        if (!object && create) object = list->FindOrCreateObject(parts[i]);
        list = object;
    }
    if (!list) return nullptr;
    // The last part is always looked up as a key.
    return create ? list->FindOrCreateKey(parts.back()) : list->FindKey(parts.back());
}

TIniItem* TIniList::FindPath(std::string_view path) const {
    auto parts = SplitPath(path);
    return WalkPath(const_cast<TIniList*>(this), parts, false);
}

TIniItem* TIniList::FindOrCreatePath(std::string_view path) {
    auto parts = SplitPath(path);
    return WalkPath(this, parts, true);
}

// Takes ownership from ref. The item must not be in a list, and the index is clamped to
// 0..Count(). Children from the insert position on are renumbered.
TIniItem* TIniList::Insert(int32_t index, TRef<TIniItem> ref) {
    TIniItem* item = ref.get();
    KV_ASSERT(item && !item->owner_, "TIniItem is already in a list", kSource);
    index = std::clamp(index, 0, Count());
    if (children_.capacity() == 0) children_.reserve(16);
    children_.insert(children_.begin() + index, ref.Detach());
    item->owner_ = this;
    for (size_t i = size_t(index); i < children_.size(); ++i) children_[i]->index_ = int32_t(i);

    // The index is updated in place while it still has at least one bucket per named child;
    // otherwise it is dropped and rebuilt larger. The insertion point moves behind a named
    // non-section child, and otherwise shifts when something lands before it. For example, with
    // the point at 3, a text line inserted at 1 moves it to 4.
    if (item->HasName()) {
        ++named_count_;
        NameIndex* name_index = name_index_.load(std::memory_order_relaxed);
        if (name_index) {
            if (size_t(named_count_) > name_index->Buckets())
                DropIndex();  // rebuilt larger at the next lookup
            else
                name_index->Add(item);
        }
    }
    // Sections do not move the insertion point: keys belong in front of them.
    if (item->HasName() && item->kind_ != TIniKind::kSection)
        insert_point_ = index + 1;
    else if (index < insert_point_)
        ++insert_point_;

    // objects_ stays in child order, and every object from the insert spot on gets its
    // object_index_ renumbered.
    if (item->kind_ == TIniKind::kObject) {
        auto* object = static_cast<TIniObject*>(item);
        auto pos = std::lower_bound(objects_.begin(), objects_.end(), index,
                                    [](const TIniObject* o, int32_t i) { return o->index_ < i; });
        pos = objects_.insert(pos, object);
        for (auto it = pos; it != objects_.end(); ++it) (*it)->object_index_ = int32_t(it - objects_.begin());
    }
    ChildInserted(item);
    return item;
}

// Takes a raw owned pointer, as the parser and Assign pass. Capacity is grown, doubling, before
// any field is touched, so push_back cannot throw afterwards. If that reserve throws, the item is
// freed and the exception rethrown, so the caller never keeps it.
void TIniList::AppendOwned(TIniItem* item) {
    if (children_.size() == children_.capacity()) {
        try {
            children_.reserve(children_.empty() ? 16 : children_.size() * 2);
        } catch (...) {
            item->Free();
            throw;
        }
    }
    item->owner_ = this;
    item->index_ = int32_t(children_.size());
    children_.push_back(item);
    if (item->HasName()) {
        ++named_count_;
        // Same insertion-point rule as Insert; appends need no shifting.
        if (item->kind_ != TIniKind::kSection) insert_point_ = item->index_ + 1;
        if (NameIndex* name_index = name_index_.load(std::memory_order_relaxed)) {
            if (size_t(named_count_) > name_index->Buckets())
                DropIndex();
            else
                name_index->Add(item);
        }
    }
    if (item->kind_ == TIniKind::kObject) {
        auto* object = static_cast<TIniObject*>(item);
        object->object_index_ = int32_t(objects_.size());
        objects_.push_back(object);
    }
    ChildInserted(item);
}

TIniItem* TIniList::AddKey(std::string_view name, std::string_view value) {
    return Append(MakeRef<TIniItem>(name, value));
}

TIniItem* TIniList::AddText(std::string_view text) {
    return Append(MakeRef<TIniItem>(std::string_view(), text));
}

TIniObject* TIniList::AddObject(std::string_view name, std::string_view class_text) {
    return static_cast<TIniObject*>(Append(MakeRef<TIniObject>(name, class_text)));
}

// Unlinks without freeing; ownership passes to the caller, as Remove adopts it. A named child's
// index is dropped, since chains cannot lose an entry. The insertion point shifts back when the
// child stood before it. ChildRemoved runs last, after the list is consistent.
void TIniList::Detach(TIniItem* item) {
    int32_t index = item->index_;
    KV_ASSERT(item->owner_ == this && index >= 0 && index < Count() && children_[size_t(index)] == item,
              "TIniItem.Index mismatch", kSource);
    children_.erase(children_.begin() + index);
    for (size_t i = size_t(index); i < children_.size(); ++i) children_[i]->index_ = int32_t(i);
    if (item->HasName()) {
        --named_count_;
        DropIndex();
    }
    if (index < insert_point_) --insert_point_;
    if (item->kind_ == TIniKind::kObject) {
        auto* object = static_cast<TIniObject*>(item);
        size_t at = size_t(object->object_index_);
        objects_.erase(objects_.begin() + ptrdiff_t(at));
        for (size_t i = at; i < objects_.size(); ++i) objects_[i]->object_index_ = int32_t(i);
        object->object_index_ = -1;
    }
    item->owner_ = nullptr;
    item->index_ = -1;
    ChildRemoved(item);
}

TRef<TIniItem> TIniList::Remove(TIniItem* item) {
    if (!item) return nullptr;
    Detach(item);
    // The returned reference now owns the detached item.
    return TRef<TIniItem>::Adopt(item);
}

// The children are swapped out and unlinked before any is freed. Because owner_ is already null,
// TIniItem::Dispose does not call back into Detach on this half-cleared list.
void TIniList::Clear() {
    DropIndex();
    std::vector<TIniItem*> children;
    children.swap(children_);
    objects_.clear();
    named_count_ = 0;
    insert_point_ = 0;
    for (TIniItem* child : children) {
        child->owner_ = nullptr;
        child->index_ = -1;
    }
    for (TIniItem* child : children) child->Free();
}

void TIniList::Assign(const TIniList& source) {
    // Without this check Clear would free the very children about to be copied.
    if (&source == this) return;
    Clear();
    for (TIniItem* child : source.children_) AppendOwned(child->Clone().Detach());
}

// NewEmpty keeps the derived kind, and Assign copies the children deeply along with any derived
// state, such as a document's encoding.
TRef<TIniItem> TIniList::Clone() const {
    TRef<TIniList> copy = NewEmpty();
    copy->SetBytes(Name(), Value());
    copy->Assign(*this);
    return copy;
}

void TIniList::WriteChildren(TIniWriter& writer, int indent) const {
    for (const TIniItem* child : children_) child->Write(writer, indent);
}

void TIniList::Write(TIniWriter& writer, int indent) const {
    WriteChildren(writer, indent);
}

// --- TIniObject, TIniSection -------------------------------------------------------------

TRef<TIniList> TIniObject::NewEmpty() const {
    return MakeRef<TIniObject>();
}

// Writes "object", "object Name" or "object Name:Class", then the children indented by 2, then
// "end" at the block's own indent.
void TIniObject::Write(TIniWriter& writer, int indent) const {
    writer.Indent(indent);
    if (Name().empty() && ClassText().empty()) {
        writer.Put("object");
    } else {
        writer.Put("object ");
        writer.Put(Name());
        if (!ClassText().empty()) {
            writer.Put(":");
            writer.Put(ClassText());
        } else if (Name().find(':') != std::string::npos) {
            // The name runs to the last colon: without a closing one the name would come
            // back split into name and class.
            writer.Put(":");
        }
    }
    writer.EndLine();
    WriteChildren(writer, indent + 2);
    writer.Indent(indent);
    writer.Put("end");
    writer.EndLine();
}

TRef<TIniList> TIniSection::NewEmpty() const {
    return MakeRef<TIniSection>();
}

// Sections are not nested, so their children keep the header's indent.
void TIniSection::Write(TIniWriter& writer, int indent) const {
    writer.Indent(indent);
    writer.Put("[");
    writer.Put(Name());
    writer.Put("]");
    writer.EndLine();
    WriteChildren(writer, indent);
}

}  // namespace kv
