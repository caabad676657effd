#include "package/kvl_unpack.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "foundation/partial_stream.h"
#include "package/crypt_stream.h"
#include "config/case_fold.h"
#include "config/ini.h"
#include "package/zstreams.h"

namespace kv {

TUnpackStruc::TUnpackStruc() : ini_(MakeRef<TIniFile>()) {}
TUnpackStruc::~TUnpackStruc() = default;

namespace {

// _ps and _sz hold signed 64-bit decimals; anything else counts as missing (-1).
int64_t EntryNumber(const TIniSection& section, std::string_view key) {
    return section.ReadInt64(key, -1);
}

// Reads an entry section; false when it is not an entry (no position or size).
// damaged: its numbers do not describe bytes inside the file.
bool EntryOf(const TIniSection& section, int64_t shift, int64_t file_size, TEntryInfo& info, bool& damaged) {
    damaged = false;
    int64_t ps = EntryNumber(section, "_ps");
    int64_t sz = EntryNumber(section, "_sz");
    if (ps == -1 || sz == -1) return false;
    info.name = std::string(section.Name());
    info.size = sz;
    int64_t pm = EntryNumber(section, "_pm");
    info.pack_mode = pm >= INT32_MIN && pm <= INT32_MAX ? int(pm) : 0;
    if (pm == -1) info.pack_mode = 0;
    if (!AddNoOverflow(ps, shift, info.position) || !EntryRangeValid(info.position, sz, file_size)) {
        damaged = true;
        return false;
    }
    return true;
}

bool IsProtection(const TIniSection& section) { return SameName(section.Name(), kProtectionSection); }

}  // namespace

TKvlUnpack::TKvlUnpack(std::string path) : path_(std::move(path)), key_(kContainerKey) {
    try {
        file_ = MakeRef<TFileStreamEx>(path_, file_create::kOpenExisting, file_share::kRead, file_access::kRead);
    } catch (const Exception&) {
        Fail(kErrShowNotFound);
        return;
    }
    try {
        if (!ReadDirectory()) file_.reset();
    } catch (const std::exception&) {
        // An unreadable file (an I/O error, not bad numbers: those are checked) is reported
        // like one that is not there.
        Fail(kErrShowNotFound);
    }
}

void TKvlUnpack::Dispose() {
    file_.reset();
    directory_.reset();
    TRefObject::Dispose();
}

bool TKvlUnpack::Fail(std::string_view text) {
    error_ = std::string(text);
    file_.reset();
    directory_.reset();
    return false;
}

bool TKvlUnpack::ReadDirectory() {
    switch (ReadContainerTrailer(*file_, trailer_)) {
        case TTrailerResult::kNoMarker: return Fail("");
        case TTrailerResult::kDamaged: return Fail(kErrShowDamaged);
        case TTrailerResult::kOk: break;
    }
    search_end_ = trailer_.trailer_end;
    const int64_t dir_pos = trailer_.directory_pos;

    // Inflated straight from the file and capped: neither a huge compressed range nor a
    // directory bomb can take much memory.
    std::string text;
    try {
        file_->AddRef();
        auto window = TRef<TStream>::Adopt(
            new TPartialStream(file_.get(), true, dir_pos, trailer_.directory_end - dir_pos));
        auto inflate = MakeRef<TInflateStream>(window, int64_t(kMaxDirectorySize));
        char piece[65536];
        for (;;) {
            int32_t got = inflate->Read(piece, sizeof(piece));
            if (got <= 0) break;
            text.append(piece, size_t(got));
        }
        if (!inflate->AtEnd()) return Fail(kErrShowDamaged);
    } catch (const EZDecompressionError&) {
        return Fail(kErrShowDamaged);
    }
    directory_ = std::make_unique<TUnpackStruc>();
    if (!directory_->Ini().LoadFromBytes(text)) return Fail(kErrShowDamaged);

    // Integrity record.
    const TIniSection* protection = directory_->Ini().Section(kProtectionSection);
    const TIniItem* recorded_item = protection ? protection->FindKey("strucpos") : nullptr;
    if (recorded_item && recorded_item->Value() != std::to_string(dir_pos)) {
        const std::string_view strucpos = recorded_item->Value();
        if (protection->ReadText("allowmodify") != "1") return Fail(kErrShowModified);
        std::optional<int64_t> recorded = ParseIniInt64(strucpos);
        if (!recorded || *recorded > dir_pos) return Fail(kErrShowDamaged);
        // The container was moved towards the end of the file after it was written.
        if (__builtin_sub_overflow(dir_pos, *recorded, &shift_)) return Fail(kErrShowDamaged);
    }
    if (protection) kvl_version_ = protection->ReadText("kvlversion");

    // Every entry must lie inside the file.
    for (const TIniSection* section : directory_->Ini().Sections()) {
        TEntryInfo info;
        bool damaged;
        EntryOf(*section, shift_, trailer_.file_size, info, damaged);
        if (damaged) return Fail(kErrShowDamaged);
    }
    return true;
}

bool TKvlUnpack::FindEntry(const std::string& name, TEntryInfo& info) const {
    if (!directory_) return false;
    // As on disk, "/" and "\\" name the same entry: a project written on Linux names its
    // files with slashes, and containers may record either.
    const TIniSection* section = directory_->Ini().Section(EscapeEntryName(name));
    for (const char separator : {'\\', '/'}) {
        if (section || name.find_first_of("/\\") == std::string::npos) break;
        std::string other = name;
        for (char& c : other)
            if (c == '/' || c == '\\') c = separator;
        section = directory_->Ini().Section(EscapeEntryName(other));
    }
    if (!section || IsProtection(*section)) return false;
    bool damaged;
    return EntryOf(*section, shift_, trailer_.file_size, info, damaged);
}

std::vector<TEntryInfo> TKvlUnpack::Entries() const {
    std::vector<TEntryInfo> out;
    if (!directory_) return out;
    for (const TIniSection* section : directory_->Ini().Sections()) {
        if (IsProtection(*section)) continue;
        TEntryInfo info;
        bool damaged;
        if (EntryOf(*section, shift_, trailer_.file_size, info, damaged)) out.push_back(std::move(info));
    }
    return out;
}

TRef<TFileStreamEx> TKvlUnpack::NewFileStream() const {
    return MakeRef<TFileStreamEx>(path_, file_create::kOpenExisting, file_share::kRead, file_access::kRead);
}

TRef<TStream> TKvlUnpack::OpenEntry(const TEntryInfo& info, const Progress& progress) const {
    return OpenEntry(info, progress, -1);
}

TRef<TStream> TKvlUnpack::OpenEntry(const TEntryInfo& info, const Progress& progress, int64_t max_size) const {
    // Checked again: the info may not come from this directory.
    if (!EntryRangeValid(info.position, info.size, trailer_.file_size)) throw EStreamError("Insufficient Source Size");
    // A stored entry is read where it lies: only a caller's limit applies to it.
    if (max_size >= 0 && info.pack_mode != int(TPackMode::kDeflated) && info.size > max_size)
        throw EStreamError("Entry too large");
    auto window = [&](const Progress& report) {
        return TRef<TStream>::Adopt(new TPartialStream(NewFileStream().Detach(), true, info.position, info.size,
                                                       report, TPartialStream::kPieceSize));
    };
    switch (info.pack_mode) {
        case int(TPackMode::kDeflated): {
            // Counted first, with nothing kept: a bomb is refused by its running size
            // before any of it is held, and a good entry gets a buffer of its exact size.
            const int64_t limit = max_size >= 0 ? std::min(max_size, kMaxInflatedEntrySize) : kMaxInflatedEntrySize;
            char piece[65536];
            int64_t total = 0;
            {
                auto count = MakeRef<TInflateStream>(window({}), limit);
                for (;;) {
                    int32_t got = count->Read(piece, sizeof(piece));
                    if (got <= 0) break;
                    total += got;
                }
                if (!count->AtEnd()) throw EZDecompressionError("compressed data ends early");
            }
            auto memory = MakeRef<TMemoryStream>();
            if (total == 0) return memory;
            memory->SetSize(total);
            memory->SetPosition(0);
            auto inflate = MakeRef<TInflateStream>(window(progress), total);
            for (;;) {
                int32_t got = inflate->Read(piece, sizeof(piece));
                if (got <= 0) break;
                memory->WriteExact(piece, got);
            }
            if (!inflate->AtEnd() || memory->GetPosition() != total)
                throw EZDecompressionError("compressed data changed while it was read");
            memory->SetPosition(0);
            return memory;
        }
        case int(TPackMode::kEnciphered): return MakeRef<TCryptStream>(window(progress), key_);
        default: return window(progress);
    }
}

bool ReadContainerVersion(const std::string& path, std::string& version) {
    try {
        auto unpack = MakeRef<TKvlUnpack>(path);
        if (!unpack->IsOpen()) return false;
        version = unpack->KvlVersion();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kv
