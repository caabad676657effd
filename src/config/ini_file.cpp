// TIniFile: loading, saving, sections and the writer.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "config/ini.h"
#include "foundation/exceptions.h"

namespace kv {

void ParseIniText(TIniFile& doc, std::string_view text);  // ini_parse.cpp

namespace {
constexpr size_t kWriterPiece = 32768;
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
}  // namespace

// --- TIniWriter --------------------------------------------------------------------------

void TIniWriter::Put(std::string_view bytes) {
    out_.append(bytes);
    if (stream_ && out_.size() >= kWriterPiece) Flush();
}

void TIniWriter::EndLine() {
    out_.append("\r\n", 2);
    if (stream_ && out_.size() >= kWriterPiece) Flush();
}

void TIniWriter::Flush() {
    if (!stream_ || out_.empty()) return;
    stream_->WriteExact(out_.data(), int64_t(out_.size()));
    out_.clear();
}

// --- TIniFile ----------------------------------------------------------------------------

TIniFile::TIniFile() : TIniSection(TIniKind::kFile, {}) {}

void TIniFile::Clear() {
    sections_.clear();
    TIniList::Clear();
}

void TIniFile::ChildInserted(TIniItem* item) {
    if (item->Kind() != TIniKind::kSection) return;
    auto* section = static_cast<TIniSection*>(item);
    if (sections_.empty() || sections_.back()->Index() < section->Index()) {
        sections_.push_back(section);
        return;
    }
    auto pos = std::lower_bound(sections_.begin(), sections_.end(), section->Index(),
                                [](const TIniSection* s, int32_t i) { return s->Index() < i; });
    sections_.insert(pos, section);
}

void TIniFile::ChildRemoved(TIniItem* item) {
    if (item->Kind() != TIniKind::kSection) return;
    auto it = std::find(sections_.begin(), sections_.end(), item);
    if (it != sections_.end()) sections_.erase(it);
}

int32_t TIniFile::NewKeyIndex() const {
    int32_t limit = sections_.empty() ? Count() : sections_.front()->Index();
    return std::min(InsertPoint(), limit);
}

void TIniFile::LoadFromUtf8(std::string_view text) {
    Clear();
    encoding_ = TTextEncoding::kUtf8;
    ParseIniText(*this, text);
}

bool TIniFile::LoadFromBytes(std::string_view bytes) {
    Clear();
    if (int64_t(bytes.size()) >= kMaxTextSize) {
        encoding_ = TTextEncoding::kFailed;
        return false;
    }
    std::string text;
    TTextEncoding encoding = DecodeText(bytes, text);
    LoadFromUtf8(text);
    encoding_ = encoding;
    return true;
}

bool TIniFile::LoadFromStream(TStream& stream) {
    Clear();
    encoding_ = TTextEncoding::kFailed;
    std::string bytes;
    try {
        int64_t size = stream.GetSize();
        int64_t left = size >= 0 ? size - stream.GetPosition() : -1;
        if (left >= kMaxTextSize) return false;
        if (left > 0) bytes.reserve(size_t(left));
        // Read to the end, also from streams that do not know their size.
        char piece[65536];
        for (;;) {
            int32_t got = stream.Read(piece, int32_t(sizeof piece));
            if (got <= 0) break;
            bytes.append(piece, size_t(got));
            if (int64_t(bytes.size()) >= kMaxTextSize) return false;
        }
    } catch (const Exception&) {
        return false;
    }
    return LoadFromBytes(bytes);
}

bool TIniFile::LoadFromFile(const std::string& path) {
    Clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileOpenError(path, errno);
    std::string bytes;
    bool ok = true;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size >= kMaxTextSize)
            ok = false;
        else
            bytes.reserve(size_t(st.st_size));
    }
    char piece[65536];
    while (ok) {
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int code = errno;
            ::close(fd);
            throw EFileReadError(path, code);
        }
        if (got == 0) break;
        bytes.append(piece, size_t(got));
        if (int64_t(bytes.size()) >= kMaxTextSize) ok = false;
    }
    ::close(fd);
    if (!ok) {
        encoding_ = TTextEncoding::kFailed;
        return false;
    }
    return LoadFromBytes(bytes);
}

void TIniFile::Write(TIniWriter& writer, int indent) const { WriteChildren(writer, indent); }

void TIniFile::SaveToStream(TStream& stream, bool with_mark) const {
    TIniWriter writer(&stream);
    if (with_mark) writer.Put(kUtf8Mark);
    Write(writer, 0);
    writer.Flush();
}

std::string TIniFile::SaveToUtf8(bool with_mark) const {
    TIniWriter writer;
    if (with_mark) writer.Put(kUtf8Mark);
    Write(writer, 0);
    return writer.TakeText();
}

void TIniFile::SaveToFile(const std::string& path) const {
    std::string text = SaveToUtf8(true);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EFileOpenError(path, errno);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            int code = errno;
            ::close(fd);
            throw EFileWriteError(path, code);
        }
        done += size_t(put);
    }
    if (::close(fd) != 0) throw EFileWriteError(path, errno);
}

TIniSection* TIniFile::Section(std::string_view name) const {
    if (name.empty()) return const_cast<TIniFile*>(this);
    return static_cast<TIniSection*>(FindLastOfKind(name, TIniKind::kSection));
}

TIniSection* TIniFile::SectionOrCreate(std::string_view name) {
    if (TIniSection* section = Section(name)) return section;
    return static_cast<TIniSection*>(Append(MakeRef<TIniSection>(name)));
}

TIniItem* TIniFile::Key(std::string_view section, std::string_view key) const {
    TIniSection* s = Section(section);
    return s ? s->FindKey(key) : nullptr;
}

std::string TIniFile::ReadText(std::string_view section, std::string_view key, std::string_view def) const {
    return ReadIniText(Key(section, key), def);
}
int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    return ReadIniInteger(Key(section, key), def);
}
int64_t TIniFile::ReadInt64(std::string_view section, std::string_view key, int64_t def) const {
    return ReadIniInt64(Key(section, key), def);
}
double TIniFile::ReadReal(std::string_view section, std::string_view key, double def) const {
    return ReadIniReal(Key(section, key), def);
}
bool TIniFile::ReadFlag(std::string_view section, std::string_view key, bool def) const {
    return ReadIniFlag(Key(section, key), def);
}
void TIniFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
    SectionOrCreate(section)->FindOrCreateKey(key)->SetText(value);
}
void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    SectionOrCreate(section)->FindOrCreateKey(key)->SetInteger(value);
}

namespace {
size_t FirstColon(std::string_view path) { return path.find(':'); }
}  // namespace

TIniItem* TIniFile::FindPath(std::string_view path) const {
    size_t colon = FirstColon(path);
    if (colon == std::string_view::npos) return FindKey(path);
    TIniSection* section = Section(path.substr(0, colon));
    if (!section) return nullptr;
    std::string_view rest = path.substr(colon + 1);
    // The section's own path walk (TIniList's, not the document's).
    return section == this ? TIniList::FindPath(rest) : section->FindPath(rest);
}

TIniItem* TIniFile::FindOrCreatePath(std::string_view path) {
    size_t colon = FirstColon(path);
    if (colon == std::string_view::npos) return FindOrCreateKey(path);
    TIniSection* section = SectionOrCreate(path.substr(0, colon));
    std::string_view rest = path.substr(colon + 1);
    return section == this ? TIniList::FindOrCreatePath(rest) : section->FindOrCreatePath(rest);
}

TRef<TIniList> TIniFile::NewEmpty() const { return MakeRef<TIniFile>(); }

void TIniFile::Assign(const TIniList& source) {
    TIniList::Assign(source);
    if (source.Kind() == TIniKind::kFile) encoding_ = static_cast<const TIniFile&>(source).encoding_;
}

}  // namespace kv
