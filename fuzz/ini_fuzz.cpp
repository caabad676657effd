// The INI loader and the text readers on arbitrary bytes: loading never fails for texts
// below the size limit, writing and reading again is a fixed point, lookups of the names
// found agree with the tree, and every text reader either reads to the end or raises one of
// its own errors.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/ini.h"
#include "config/buffered_text_reader.h"
#include "foundation/exceptions.h"

namespace {

// Read-only stream over the fuzz input, so each registered text reader can run on the same bytes.
class TByteStream : public kv::TStream {
public:
    TByteStream(const uint8_t* data, size_t size) : data_(data), size_(int64_t(size)) {}
    int64_t GetPosition() override { return pos_; }
    // Clamps into [0, size]: SetPosition(-5) gives 0, and past the end gives size.
    void SetPosition(int64_t p) override { pos_ = p < 0 ? 0 : p > size_ ? size_ : p; }
    int64_t GetSize() override { return size_; }
    void SetSize(int64_t) override {}
    int32_t Read(void* buffer, int32_t count) override {
        // A read returns at most 4093 bytes, so readers asking for more get short reads; e.g.
        // count 8192 on 10000 bytes gives 4093.
        int64_t n = std::min<int64_t>(std::min<int64_t>(count, 4093), size_ - pos_);
        if (n <= 0) return 0;
        std::memcpy(buffer, data_ + pos_, size_t(n));
        pos_ += n;
        return int32_t(n);
    }
    int32_t Write(const void*, int32_t) override { return 0; }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

// Aborting makes the fuzzer record the input as a failure.
void Check(bool ok) {
    if (!ok) std::abort();
}

void LookUpEverything(const kv::TIniList& list) {
    for (const kv::TIniItem* item : list.Items()) {
        if (item->HasName()) Check(list.FindItem(item->Name()) != nullptr);
        if (item->IsKey()) {
            const kv::TIniItem* key = list.FindKey(item->Name());
            // When a name repeats, the key found may be a later one but never an earlier one.
            Check(key && key->Index() >= item->Index());
            (void)item->AsInteger(0), (void)item->AsReal(0), (void)item->AsFlag(false),
                (void)item->AsCommaList();
        }
        // Sublists get the same checks, to any depth.
        if (item->IsList()) LookUpEverything(static_cast<const kv::TIniList&>(*item));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto doc = kv::MakeRef<kv::TIniFile>();
    Check(doc->LoadFromBytes(bytes));
    LookUpEverything(*doc);
    std::string once = doc->SaveToUtf8(true);
    auto again = kv::MakeRef<kv::TIniFile>();
    Check(again->LoadFromBytes(once));
    // Saving what was loaded from a save must give the same text again.
    Check(again->SaveToUtf8(true) == once);
    // The lookup path is a prefix of the input whose length is size % 40.
    if (size > 2) (void)doc->FindPath(std::string_view(bytes).substr(0, size % 40));

    for (kv::TTextReaderFactory make : kv::RegisteredTextReaders()) {
        auto stream = kv::MakeRef<TByteStream>(data, size);
        kv::TRef<kv::TTextReader> reader = make(kv::TRef<kv::TStream>(stream));
        // The answer is ignored: every reader runs even on streams it would refuse.
        reader->AcceptsStream();
        try {
            // Skips 0 to 6 characters first; e.g. size 10 skips 3.
            reader->Skip(int32_t(size % 7));
            kv::TRef<kv::TTextPosition> here = reader->GetPosition();
            std::u16string first = reader->ReadToEnd();
            reader->SetPosition(*here);
            // Rewinding to the remembered position must reproduce the same text.
            Check(reader->ReadToEnd() == first);
        } catch (const kv::EInvalidChar&) {
        }
    }
    return 0;
}
