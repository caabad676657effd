// TIniFile: loading, saving, sections and the writer.

#include <algorithm>

#include "config/ini.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "foundation/whole_text_reader.h"

namespace kv {

// Defined with the parser; each Load method that has text in hand ends in this call, after the
// document has been cleared.
void ParseIniText(TIniFile& doc, std::string_view text);  // ini_parse.cpp

namespace {
// A writer bound to a stream flushes once its buffer reaches this size, so a save holds about one
// piece plus the last put in memory rather than the whole document.
constexpr size_t kWriterPiece = 32768;
// The UTF-8 byte order mark, put in front only when a save asks for it.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
}  // namespace

// --- TIniWriter --------------------------------------------------------------------------

void TIniWriter::Put(std::string_view bytes) {
    out_.append(bytes);
    // Only a writer with a stream flushes here; one without a stream keeps every byte in out_
    // until TakeText.
    if (stream_ && out_.size() >= kWriterPiece) Flush();
}

void TIniWriter::EndLine() {
    out_.append("\r\n", 2);
    if (stream_ && out_.size() >= kWriterPiece) Flush();
}

// Flushing writes the whole buffer with WriteExact and empties it; text below the threshold stays
// buffered, so a save must call this once at the end.
void TIniWriter::Flush() {
    if (!stream_ || out_.empty()) return;
    stream_->WriteExact(out_.data(), int64_t(out_.size()));
    out_.clear();
}

// --- TIniFile ----------------------------------------------------------------------------

TIniFile::TIniFile() : TIniSection(TIniKind::kFile, {}) {}

// TIniList::Clear frees the children without calling ChildRemoved, so the section list, which
// points at those children, is emptied first.
void TIniFile::Clear() {
    sections_.clear();
    TIniList::Clear();
}

// Keeps sections_ sorted by child index. Appends, the usual case while parsing, take the push_back
// path. An earlier insert uses binary search: with sections at 3 and 9, a new section at 5 goes
// between them. Insert renumbers later children before it calls this hook, so the stored indices
// are current.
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

// New keys go to the insertion point, but never past the first section, so top-level keys stay in
// front of every header. For example, an insertion point of 7 with the first section at 4 gives 4.
// With no sections, Count() is the cap.
int32_t TIniFile::NewKeyIndex() const {
    int32_t limit = sections_.empty() ? Count() : sections_.front()->Index();
    return std::min(InsertPoint(), limit);
}

void TIniFile::LoadFromUtf8(std::string_view text) {
    Clear();
    encoding_ = TTextEncoding::Utf8;
    ParseIniText(*this, text);
}

// Input at or over kMaxTextSize leaves the document empty with encoding Failed. Otherwise the
// bytes are decoded to UTF-8 and parsed, and the detected encoding then replaces the Utf8 that
// LoadFromUtf8 set.
bool TIniFile::LoadFromBytes(std::string_view bytes) {
    Clear();
    if (int64_t(bytes.size()) >= kMaxTextSize) {
        encoding_ = TTextEncoding::Failed;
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
    TTextReadResult text = ReadTextStream(stream, kDefaultAnsiCodePage);
    // The encoding is stored before the failure check, so a failed load still reports Failed
    // through encoding_.
    encoding_ = text.encoding;
    if (text.encoding == TTextEncoding::Failed) return false;
    ParseIniText(*this, text.utf8);
    return true;
}

bool TIniFile::LoadFromFile(const std::string& path) {
    Clear();
    auto file = MakeRef<TFileStream>(path, file_create::kOpenExisting, file_share::kRead, file_access::kRead);
    return LoadFromStream(*file);
}

void TIniFile::Write(TIniWriter& writer, int indent) const {
    WriteChildren(writer, indent);
}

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

// The file is always created anew with no sharing and is saved with the mark.
void TIniFile::SaveToFile(const std::string& path) const {
    auto file =
        MakeRef<TFileStream>(path, file_create::kCreateAlways, file_share::kNone, file_access::kReadWrite);
    SaveToStream(*file, true);
}

TIniSection* TIniFile::Section(std::string_view name) const {
    // The empty name stands for the lines before the first header, which are children of the
    // document itself. Otherwise, with duplicate names, the last matching section wins.
    if (name.empty()) return const_cast<TIniFile*>(this);
    return static_cast<TIniSection*>(FindLastOfKind(name, TIniKind::kSection));
}

TIniSection* TIniFile::SectionOrCreate(std::string_view name) {
    if (TIniSection* section = Section(name)) return section;
    // A missing section is appended at the end of the document.
    return static_cast<TIniSection*>(Append(MakeRef<TIniSection>(name)));
}

TIniItem* TIniFile::Key(std::string_view section, std::string_view key) const {
    TIniSection* s = Section(section);
    return s ? s->FindKey(key) : nullptr;
}

std::string TIniFile::ReadText(std::string_view section, std::string_view key, std::string_view def) const {
    // When the section or key is missing, Key gives null and the ReadIni helpers fall back to def.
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
    // Each write creates the section and then the key when they are missing, and sets the value on
    // the key found.
    SectionOrCreate(section)->FindOrCreateKey(key)->SetText(value);
}
void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    SectionOrCreate(section)->FindOrCreateKey(key)->SetInteger(value);
}

namespace {
size_t FirstColon(std::string_view path) {
    return path.find(':');
}
}  // namespace

// Text before the first colon names the section, and the rest is an object path inside it.
// "Main:obj:Key" is key Key in object obj of section Main. A path with no colon is a key of the
// top part. An empty section part resolves to the document, whose own override would read the next
// colon as a section again, hence the TIniList call.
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
    // Like FindPath, but each missing section, object and key is created on the way, so the result
    // is never null from a missing part.
    return section == this ? TIniList::FindOrCreatePath(rest) : section->FindOrCreatePath(rest);
}

TRef<TIniList> TIniFile::NewEmpty() const {
    return MakeRef<TIniFile>();
}

void TIniFile::Assign(const TIniList& source) {
    TIniList::Assign(source);
    // The encoding is copied only when the source is itself a document.
    if (source.Kind() == TIniKind::kFile) encoding_ = static_cast<const TIniFile&>(source).encoding_;
}

}  // namespace kv
