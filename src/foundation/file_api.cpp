/*
 * Implements TFileAPI over POSIX calls and std::filesystem, together with the wildcard matcher. A
 * folder listing keeps a FindState (the open directory stream, the folder with a trailing slash,
 * and the mask) behind the opaque TFindHandle: FindFirst creates it, FindNext advances it and
 * FindClose deletes it. CreateFile turns the platform access, creation and share values into open
 * flags and flock advisory locks. The process-wide instance lives in a function-local slot;
 * SetFileAPI swaps it and releases the old one through Free.
 */
#include "foundation/file_api.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/command_line.h"
#include "foundation/process.h"

namespace kv {

namespace {

// Folder, missing owner-write bit (read-only) and leading dot (hidden) map to attribute bits; when
// none applies the result is kNormal alone (0x80), never 0.
uint32_t AttributesOf(const struct stat& st, const std::string& name) {
    uint32_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= file_attr::kDirectory;
    if (!(st.st_mode & S_IWUSR)) attr |= file_attr::kReadOnly;
    if (!name.empty() && name[0] == '.') attr |= file_attr::kHidden;
    return attr ? attr : file_attr::kNormal;
}

struct FindState {
    DIR* dir = nullptr;
    std::string folder;  // with trailing '/'
    std::string mask;
    ~FindState() {
        if (dir) closedir(dir);
    }
};

// Skips entries that fail the mask or can no longer be stat'ed, such as files removed after
// readdir listed them. Folders report size 0.
bool NextMatch(FindState& st, TSearchRec& rec) {
    while (dirent* e = readdir(st.dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!MatchesFileMask(name, st.mask)) continue;
        struct stat sb {};
        if (stat((st.folder + name).c_str(), &sb) != 0) continue;
        rec.name = name;
        rec.size = S_ISDIR(sb.st_mode) ? 0 : int64_t(sb.st_size);
        rec.attributes = AttributesOf(sb, name);
        // Whole milliseconds since the Unix epoch: tv_sec 1000 with tv_nsec 2,500,000 gives
        // 1,000,002.
        rec.modified_unix_ms = int64_t(sb.st_mtim.tv_sec) * 1000 + sb.st_mtim.tv_nsec / 1000000;
        return true;
    }
    return false;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

}  // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask) {
    if (mask == "*" || mask == "*.*") return true;
    // Iterative matcher with one backtrack point: linear in practice, no recursion.
    size_t n = 0, m = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string::npos) {
            // After a mismatch, the last '*' takes one more name character and the rest of the
            // mask is tried again. For "ab.txt" against "*.txt", the star takes 'a', then 'b',
            // then ".txt" matches to the end.
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

std::string TFileAPI::ModuleFileName(const void* address_in_module) {
    if (!address_in_module) return ProgramPath();
    Dl_info info{};
    // When dladdr fails or gives no file name, the program path is used.
    if (dladdr(address_in_module, &info) && info.dli_fname && *info.dli_fname) return info.dli_fname;
    return ProgramPath();
}

// /proc/self/cmdline holds each argument followed by a NUL. The pieces are joined into one quoted
// line, and an empty file gives an empty list.
std::string TFileAPI::CommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string raw = s.str();
    // Arguments are NUL-terminated.
    std::vector<std::string> args;
    size_t at = 0;
    while (at < raw.size()) {
        size_t end = raw.find('\0', at);
        // A last argument without a closing NUL runs to the end of the data.
        if (end == std::string::npos) end = raw.size();
        args.push_back(raw.substr(at, end - at));
        at = end + 1;
    }
    return JoinCommandLine(args);
}

std::string TFileAPI::GetCurrentDir() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    // An empty string when the current folder cannot be read.
    return ec ? std::string() : p.string();
}

bool TFileAPI::SetCurrentDir(const std::string& path) { return chdir(path.c_str()) == 0; }

TFindHandle TFileAPI::FindFirst(const std::string& pattern, TSearchRec& rec) {
    auto st = std::make_unique<FindState>();
    // Both '/' and '\\' end the folder part; a pattern without either lists the current folder as
    // "./".
    auto slash = pattern.find_last_of("/\\");
    st->folder = slash == std::string::npos ? std::string("./") : pattern.substr(0, slash + 1);
    // Only a trailing backslash becomes '/', so that folder plus name gives a usable path in
    // NextMatch.
    if (!st->folder.empty() && st->folder.back() == '\\') st->folder.back() = '/';
    st->mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    st->dir = opendir(st->folder.c_str());
    if (!st->dir) return nullptr;
    // The unique_ptr frees the state here, so the caller gets null with errno ENOENT and has no
    // handle to close.
    if (!NextMatch(*st, rec)) {
        errno = ENOENT;
        return nullptr;
    }
    // The caller now owns the state and must hand it to FindClose.
    return st.release();
}

bool TFileAPI::FindNext(TFindHandle find, TSearchRec& rec) {
    return find && NextMatch(*static_cast<FindState*>(find), rec);
}

void TFileAPI::FindClose(TFindHandle find) { delete static_cast<FindState*>(find); }

TFileHandle TFileAPI::CreateFile(const std::string& name, uint32_t access, uint32_t share, uint32_t creation,
                                 uint32_t /*attributes*/) {
    bool reads = access & file_access::kRead;
    bool writes = access & file_access::kWrite;
    // O_CLOEXEC keeps the descriptor from passing to programs started through exec.
    int flags = O_CLOEXEC;
    // An access value with neither bit set opens the file read-only.
    flags |= writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
    bool truncate = false;
    switch (creation) {
        case file_create::kCreateNew: flags |= O_CREAT | O_EXCL; break;
        // No O_TRUNC: truncation waits until the lock below is held.
        case file_create::kCreateAlways: flags |= O_CREAT; truncate = true; break;
        case file_create::kOpenExisting: break;
        case file_create::kOpenAlways: flags |= O_CREAT; break;
        case file_create::kTruncateExisting: truncate = true; break;
        // Any other creation value fails with EINVAL.
        default: errno = EINVAL; return kInvalidFileHandle;
    }
    // A file opened only for reading must be a regular file: a FIFO or a device named in
    // place of one would block the reader, or never end. It is looked at before it is
    // opened (a device is not even opened) and again after a non-blocking open.
    const bool read_only = !writes;
    if (read_only) {
        struct stat before {};
        // A failed stat, for example on a missing file, does not stop here; open then reports the
        // error.
        if (stat(name.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
            errno = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
            return kInvalidFileHandle;
        }
        // O_NONBLOCK keeps open of a FIFO that has no writer from waiting; the flag is cleared
        // again after the checks so that reads block as usual.
        flags |= O_NONBLOCK;
    }
    int fd = open(name.c_str(), flags, 0666);
    if (fd < 0) return kInvalidFileHandle;

    struct stat sb {};
    // A folder is refused in every mode. The second check catches a path that changed into a FIFO
    // or device between stat and open.
    if (fstat(fd, &sb) == 0 && (S_ISDIR(sb.st_mode) || (read_only && !S_ISREG(sb.st_mode)))) {
        close(fd);
        errno = S_ISDIR(sb.st_mode) ? EISDIR : EINVAL;
        return kInvalidFileHandle;
    }
    if (read_only) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Share modes become advisory locks: holders that keep others from writing (or from
    // everything) exclude writers; a writer that shares no writing excludes everyone who
    // does the same. Truncation waits until the lock is ours.
    int lock = 0;
    // Share kRead (1) with read-write access gives LOCK_EX; kRead with read-only access gives
    // LOCK_SH; any share value holding kWrite takes no lock.
    if (share == file_share::kNone || (!(share & file_share::kWrite) && writes))
        lock = LOCK_EX;
    else if (!(share & file_share::kWrite))
        lock = LOCK_SH;
    // Only EWOULDBLOCK counts as a conflict, reported as EBUSY; with any other flock failure the
    // open goes on without a lock.
    if (lock && flock(fd, lock | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        errno = EBUSY;
        return kInvalidFileHandle;
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        // errno is saved first because close may overwrite it.
        int err = errno;
        close(fd);
        errno = err;
        return kInvalidFileHandle;
    }
    return fd;
}

void TFileAPI::CloseFile(TFileHandle handle) {
    if (handle >= 0) close(handle);
}

int64_t TFileAPI::ReadFile(TFileHandle handle, void* buffer, int64_t count) {
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // Each call moves at most INT32_MAX bytes. The loop retries EINTR, stops at end of file,
        // and returns the count so far on a later failure; it gives -1 only when nothing was read.
        ssize_t got = read(handle, p + done, size_t(std::min<int64_t>(count - done, INT32_MAX)));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done ? done : -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t TFileAPI::WriteFile(TFileHandle handle, const void* buffer, int64_t count) {
    auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t put = write(handle, p + done, size_t(std::min<int64_t>(count - done, INT32_MAX)));
        if (put < 0) {
            if (errno == EINTR) continue;
            return done ? done : -1;
        }
        // A write that takes zero bytes ends the loop instead of spinning.
        if (put == 0) break;
        done += put;
    }
    return done;
}

int64_t TFileAPI::FileSize(TFileHandle handle) {
    struct stat sb {};
    return fstat(handle, &sb) == 0 ? int64_t(sb.st_size) : -1;
}

int64_t TFileAPI::FileSeek(TFileHandle handle, int64_t offset, TSeekOrigin origin) {
    // Any origin other than Begin or Current maps to SEEK_END.
    int whence = origin == TSeekOrigin::Begin ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
    return int64_t(lseek(handle, off_t(offset), whence));
}

bool TFileAPI::SetFileSize(TFileHandle handle, int64_t size) {
    // A negative size is refused before ftruncate.
    return size >= 0 && ftruncate(handle, off_t(size)) == 0;
}

bool TFileAPI::CreateDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool TFileAPI::RemoveDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool TFileAPI::DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool TFileAPI::MoveFile(const std::string& from, const std::string& to) {
    // Moving never replaces an existing target.
    if (access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

bool TFileAPI::MoveFileCreatingFolder(const std::string& from, const std::string& to) {
    auto folder = std::filesystem::path(to).parent_path();
    // A target with no folder part is moved without creating anything.
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            // The filesystem error code goes into errno, so callers read it as they do for the
            // other failures.
            errno = ec.value();
            return false;
        }
    }
    return MoveFile(from, to);
}

uint32_t TFileAPI::GetFileAttributes(const std::string& path) {
    struct stat sb {};
    if (stat(path.c_str(), &sb) != 0) return file_attr::kInvalid;
    // Hidden is judged only from the last path element.
    return AttributesOf(sb, std::filesystem::path(path).filename().string());
}

bool TFileAPI::SetFileAttributes(const std::string& path, uint32_t attributes) {
    struct stat sb {};
    if (stat(path.c_str(), &sb) != 0) return false;
    // Keeps the permission and special bits. Setting read-only clears all three write bits, while
    // clearing it adds back only the owner's write bit.
    mode_t mode = sb.st_mode & 07777;
    mode = (attributes & file_attr::kReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return chmod(path.c_str(), mode) == 0;
}

std::string TFileAPI::ShortPathName(const std::string& path) { return path; }

namespace {
TFileAPI*& ApiSlot() {
    // Created once, thread-safely, on first use, and never freed at exit.
    static TFileAPI* api = new TFileAPI();
    return api;
}
}  // namespace

TFileAPI& FileAPI() { return *ApiSlot(); }

void SetFileAPI(TFileAPI* api) {
    TFileAPI* old = ApiSlot();
    // The slot points at the new instance before Free releases the old one.
    ApiSlot() = api ? api : new TFileAPI();
    if (old) old->Free();
}

}  // namespace kv
