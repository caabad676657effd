/*
 * Implements the file sources behind TFileAccessor: plain disk files, loose project files reached
 * through a name map and path modifiers, and entries of an unpacked container. Every source gets a
 * serial number and a list of image providers; a provider stays listed while the handle returned
 * by AddImageProvider lives, and disposing that handle removes it under the providers' mutex.
 * TMappedFileSource resolves a name by stripping a sub-item, following the map, applying path
 * modifiers and joining the base folder; TPackedFileSource follows the same map but looks the
 * result up in the container's directory.
 */
#include "package/file_source.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "package/disk_names.h"
#include "package/kvl_unpack.h"
#include "package/path_modifiers.h"

namespace kv {

namespace {
// Atomic so that sources made on different threads still draw distinct numbers.
std::atomic<int32_t> g_next_source_number{1};

// Removes blanks around a piece of a map line.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

std::string Unquote(std::string_view s) {
    s = Trim(s);
    // Only a matching pair of outer quotes is removed; a lone quote stays.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// Splits name "=" target at the first "=" outside double quotation marks.
bool SplitMapLine(std::string_view line, std::string& name, std::string& target) {
    line = Trim(line);
    // One leading ";" is dropped, so ";name=target" and "name=target" read alike.
    if (!line.empty() && line.front() == ';') line.remove_prefix(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // Quotes toggle, so the line "a=b"=c splits at its second "=": name a=b, target c.
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '=' && !quoted) {
            name = Unquote(line.substr(0, i));
            target = Unquote(line.substr(i + 1));
            // An empty name or target rejects the line, as does a line with no unquoted "=".
            return !name.empty() && !target.empty();
        }
    }
    return false;
}
}  // namespace

// ---- TFileSource

class TFileSource::THandle : public TRefObject {
public:
    // The handle holds a reference to its source, so the source lives at least as long as the
    // registration.
    THandle(TFileSource* source, uint64_t id) : source_(TRef<TFileSource>::Share(source)), id_(id) {}

protected:
    void Dispose() override {
        if (source_) source_->RemoveProvider(id_);
        source_.reset();
        TRefObject::Dispose();
    }

private:
    TRef<TFileSource> source_;
    uint64_t id_;
};

TFileSource::TFileSource() : number_(g_next_source_number.fetch_add(1)) {}

// Clearing under the mutex releases the provider callbacks; a handle disposed afterwards finds
// nothing left to remove.
void TFileSource::Dispose() {
    {
        std::lock_guard<std::mutex> lock(providers_mutex_);
        providers_.clear();
    }
    TRefObject::Dispose();
}

// TMappedFileSource overrides this with its rotation table.
int TFileSource::RotationOf(const std::string&) const { return 1; }

TRef<TStream> TFileSource::OpenStreamAtMost(const std::string& name, int64_t max_size) {
    TRef<TStream> stream = OpenStream(name);
    // The whole stream is opened before it is measured; TPackedFileSource overrides this to pass
    // the limit into the container.
    if (stream && stream->GetSize() > max_size) return nullptr;
    return stream;
}

TRef<TRefObject> TFileSource::AddImageProvider(TImageProvider provider) {
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(providers_mutex_);
        // Ids only grow, so a removed provider's id is not handed out again.
        id = next_provider_id_++;
        providers_.emplace_back(id, std::move(provider));
    }
    return TRef<TRefObject>::Adopt(new THandle(this, id));
}

void TFileSource::RemoveProvider(uint64_t id) {
    std::lock_guard<std::mutex> lock(providers_mutex_);
    providers_.erase(std::remove_if(providers_.begin(), providers_.end(), [id](auto& p) { return p.first == id; }),
                     providers_.end());
}

// Copies are returned so callers can run the providers without holding the mutex.
std::vector<TImageProvider> TFileSource::ImageProviders() const {
    std::lock_guard<std::mutex> lock(providers_mutex_);
    std::vector<TImageProvider> out;
    for (const auto& p : providers_) out.push_back(p.second);
    return out;
}

// ---- disk files

TRef<TStream> OpenDiskFileForReading(const std::string& path) {
    // The "|" sub-item is dropped and the path found without regard to case before it is opened.
    std::string real = FindOnDisk(StripSubItem(path));
    if (real.empty()) return nullptr;
    try {
        return TRef<TStream>::Adopt(new TFileStreamEx(real, file_create::kOpenExisting,
                                                      file_share::kRead | file_share::kWrite | file_share::kDelete,
                                                      file_access::kRead));
    } catch (const EFileError&) {
        return nullptr;
    }
}

TRef<TStream> TRealFileSource::OpenStream(const std::string& name) { return OpenDiskFileForReading(name); }

// ---- TMappedFileSource

TMappedFileSource::TMappedFileSource(std::string base_folder) : base_folder_(std::move(base_folder)) {}

void TMappedFileSource::SetNameMap(const std::vector<std::string>& lines) {
    name_map_.clear();
    std::string name, target;
    for (const std::string& line : lines)
        if (SplitMapLine(line, name, target)) name_map_[FoldName(name)].push_back(target);
}

void TMappedFileSource::SetRotationTable(const std::vector<std::string>& lines) {
    rotations_.clear();
    for (std::string_view line : lines) {
        line = Trim(line);
        // Only lines made of ";", a quoted name, "=" and a code count: ;"Photo.JPG" = 6 stores
        // rotation 6 under the folded name.
        if (line.empty() || line.front() != ';') continue;
        line.remove_prefix(1);
        line = Trim(line);
        if (line.empty() || line.front() != '"') continue;
        auto close = line.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string name(line.substr(1, close - 1));
        std::string_view rest = Trim(line.substr(close + 1));
        if (rest.empty() || rest.front() != '=') continue;
        rest = Trim(rest.substr(1));
        int code = 0;
        // Any value but 1, 3, 6 or 8 leaves the code 0, and the line is ignored.
        if (rest == "1" || rest == "3" || rest == "6" || rest == "8") code = rest[0] - '0';
        if (code != 0 && !name.empty()) rotations_[FoldName(name)] = code;
    }
}

int TMappedFileSource::RotationOf(const std::string& name) const {
    auto it = rotations_.find(FoldName(name));
    // Names without an entry report 1, as the base source does.
    return it == rotations_.end() ? 1 : it->second;
}

std::string TMappedFileSource::MappedName(const std::string& name) const {
    if (name_map_.empty()) return name;
    // A map that leads back to a name already seen (a to b, b to a) would never end:
    // stop at the last new name.
    std::string current = name;
    // The start name counts as seen: with a to b and b to a, starting from a, b is taken, then a
    // is already seen, so the result is b.
    std::set<std::string> seen{FoldName(current)};
    // At most kMaxMapSteps links are followed, even through a chain of new names.
    for (int step = 0; step < kMaxMapSteps; ++step) {
        auto it = name_map_.find(FoldName(current));
        if (it == name_map_.end() || it->second.empty()) break;
        const std::string& next = it->second.front();
        if (!seen.insert(FoldName(next)).second) break;
        current = next;
    }
    return current;
}

TRef<TStream> TMappedFileSource::OpenStream(const std::string& name) {
    // A sub-item ("name.gif|framesatlas") is for the picture reader, not part of the file name.
    std::string path = MappedName(std::string(StripSubItem(name)));
    // Path modifiers apply to the mapped name, then a relative result is joined to the base
    // folder.
    path = ApplyPathModifiers(path);
    if (!base_folder_.empty()) path = ResolveAgainst(base_folder_, path);
    return OpenDiskFileForReading(path);
}

// ---- TPackedFileSource

TPackedFileSource::TPackedFileSource(TRef<TKvlUnpack> unpack) : unpack_(std::move(unpack)) {}

void TPackedFileSource::Dispose() {
    unpack_.reset();
    TMappedFileSource::Dispose();
}

TRef<TStream> TPackedFileSource::OpenStream(const std::string& name) {
    TEntryInfo info;
    // No folder join or path modifiers here: the mapped name is looked up in the container's
    // directory as it stands.
    if (!unpack_->FindEntry(MappedName(std::string(StripSubItem(name))), info)) return nullptr;
    return unpack_->OpenEntry(info, progress_);
}

TRef<TStream> TPackedFileSource::OpenStreamAtMost(const std::string& name, int64_t max_size) {
    TEntryInfo info;
    if (!unpack_->FindEntry(MappedName(name), info)) return nullptr;
    try {
        // The limit goes to OpenEntry, which throws rather than return an oversize stream; both
        // errors become null.
        return unpack_->OpenEntry(info, progress_, max_size);
    } catch (const EStreamError&) {
        return nullptr;  // stored larger than max_size
    } catch (const EZDecompressionError&) {
        return nullptr;  // inflates past max_size, or damaged
    }
}

}  // namespace kv
