/*
 * Hands out per-process private temporary folders under a per-user root,
 * "VEXLON_TEMP_ROOT-<euid>", in the system temp folder. Each "[GUID]" folder has a sibling
 * "[GUID].lock" file, held with an exclusive flock for as long as the folder is in use. A guard
 * file in the root orders creation (shared flock) against stale cleanup (exclusive flock). The
 * root is opened once: its owner and permissions are checked, then folders whose lock nobody holds
 * are removed. Removal works through directory descriptors with openat/unlinkat and O_NOFOLLOW, so
 * links are deleted, not followed.
 */
#include "package/temp_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "foundation/assertion.h"
#include "foundation/exceptions.h"
#include "package/path_modifiers.h"

namespace kv {

namespace {

constexpr const char* kSource = "VxLib\\vxTempManager";
constexpr const char* kGuardName = "VEXLON_TEMP_ROOT.guard";
constexpr const char* kLockSuffix = ".lock";
constexpr int kMaxCreateAttempts = 64;
// Deeper trees are left in place and reported as failures instead of recursing further.
constexpr int kMaxTreeDepth = 256;

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool IsFolderName(const std::string& s) { return s.size() > 2 && s.front() == '[' && s.back() == ']'; }

std::string NewGuid() {
    uint8_t b[16];
    size_t got = 0;
    while (got < sizeof(b)) {
        ssize_t n = ::getrandom(b + got, sizeof(b) - got, 0);
        // EINTR retries; an error or zero bytes raises EFolderError.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EFolderError("no random bytes for a folder name");
        got += size_t(n);
    }
    // Sets the version-4 and variant bits; the text is 36 upper-case hex-and-dash characters plus
    // the terminator, hence 37.
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Some file systems report DT_UNKNOWN; fstatat without following links then decides, so a link to
// a folder counts as a plain entry.
bool IsDirAt(int dir_fd, const char* name, unsigned char d_type) {
    if (d_type == DT_DIR) return true;
    if (d_type != DT_UNKNOWN) return false;
    struct stat st;
    return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool UnlinkEntryAt(int dir_fd, const char* name, int flags) {
    // ENOENT counts as success, so an entry removed by someone else in the meantime is no failure.
    if (::unlinkat(dir_fd, name, flags) == 0 || errno == ENOENT) return true;
    if (errno != EACCES && errno != EPERM) return false;
    // A write-protected folder: give ourselves write access and try once more.
    ::fchmod(dir_fd, 0700);
    return ::unlinkat(dir_fd, name, flags) == 0 || errno == ENOENT;
}

// Removes name (a folder tree or a single entry) inside dir_fd without following links.
bool RemoveTreeAt(int parent_fd, const char* name, int depth) {
    // A link yields ELOOP and a plain file ENOTDIR; both are unlinked as single entries, never
    // followed.
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        if (errno == ENOTDIR || errno == ELOOP) return UnlinkEntryAt(parent_fd, name, 0);
        return false;
    }
    if (depth > kMaxTreeDepth) {
        ::close(fd);
        return false;
    }
    // fdopendir takes over fd; closedir below closes it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (IsDirAt(fd, e->d_name, e->d_type)) {
            ::fchmod(fd, 0700);
            ok = RemoveTreeAt(fd, e->d_name, depth + 1) && ok;
        } else {
            ok = UnlinkEntryAt(fd, e->d_name, 0) && ok;
        }
    }
    ::closedir(dir);
    // The folder itself goes only when all its contents went.
    return ok && UnlinkEntryAt(parent_fd, name, AT_REMOVEDIR);
}

}  // namespace

bool RemoveFolderTree(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.find_last_of('/');
    // "/tmp/x/" gives parent "/tmp" and name "x", "/x" gives "/", and "x" gives ".".
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A missing parent means nothing to remove, which counts as success.
    if (parent_fd < 0) return errno == ENOENT;
    bool ok = RemoveTreeAt(parent_fd, name.c_str(), 0);
    ::close(parent_fd);
    return ok;
}

TTempFolderManager::TTempFolderManager(std::string base_folder) : base_(std::move(base_folder)) {
    while (base_.size() > 1 && base_.back() == '/') base_.pop_back();
}

TTempFolderManager::~TTempFolderManager() {
    try {
        // ReleaseAll takes a mutex and can throw; a destructor must not let that out.
        ReleaseAll();
    } catch (...) {
    }
    if (guard_fd_ >= 0) ::close(guard_fd_);
    if (root_fd_ >= 0) ::close(root_fd_);
}

void TTempFolderManager::OpenRootLocked() {
    // Idempotent: the root is opened and cleaned once per manager.
    if (root_fd_ >= 0) return;
    std::string root = base_ + "/VEXLON_TEMP_ROOT-" + std::to_string(::geteuid());
    auto refuse = [&] { AssertionFailed("VendorTemp Create Error: " + root + "/", kSource, __LINE__); };

    // EEXIST is accepted; the checks on the opened descriptor decide whether the folder is usable.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) refuse();
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw EFolderNotFound("Temp Path not Found");
        refuse();
    }
    // Only a folder of our own that nobody else can enter is safe to work in.
    struct stat st;
    // O_NOFOLLOW rejects a link in the root's place; fstat on the descriptor then checks that it
    // is a folder we own.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        refuse();
    }
    // Clears any group or other permission bits.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        refuse();
    }
    int guard = ::openat(fd, kGuardName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (guard < 0) {
        ::close(fd);
        refuse();
    }
    root_fd_ = fd;
    guard_fd_ = guard;
    root_ = root + "/";
    // Stale folders are cleaned only on the first open.
    RemoveStaleLocked();
}

void TTempFolderManager::RemoveStaleLocked() {
    // Another player that is removing stale folders right now holds the guard; its work
    // is ours, so give up after a short wait instead of blocking the start.
    bool have_guard = false;
    // At most 200 tries of 10 ms, about two seconds.
    for (int i = 0; i < 200 && !have_guard; ++i) {
        have_guard = ::flock(guard_fd_, LOCK_EX | LOCK_NB) == 0;
        if (!have_guard) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!have_guard) return;

    // A dup, because closedir would otherwise close root_fd_.
    int dup_fd = ::dup(root_fd_);
    DIR* dir = dup_fd >= 0 ? ::fdopendir(dup_fd) : nullptr;
    if (!dir) {
        if (dup_fd >= 0) ::close(dup_fd);
        ::flock(guard_fd_, LOCK_UN);
        return;
    }
    // Names are gathered first and removed after the listing closes, so the folder is not changed
    // while being read.
    std::vector<std::string> locks, folders;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (EndsWith(name, kLockSuffix))
            locks.push_back(name);
        else if (IsFolderName(name))
            folders.push_back(name);
    }
    ::closedir(dir);

    for (const std::string& lock : locks) {
        int fd = ::openat(root_fd_, lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        // A lock that someone holds belongs to a running player.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // "[X].lock" gives "[X]".
        std::string folder = lock.substr(0, lock.size() - std::strlen(kLockSuffix));
        // The lock file goes only after its folder: if the folder stays, so does the lock
        // file, and the next start tries again.
        if (RemoveTreeAt(root_fd_, folder.c_str(), 0)) ::unlinkat(root_fd_, lock.c_str(), 0);
        ::close(fd);
    }
    // A folder without any lock file was left by a player that ended between making the
    // folder and its lock file; nobody can be making one now, since we hold the guard.
    for (const std::string& folder : folders) {
        struct stat st;
        std::string lock = folder + kLockSuffix;
        // Only a confirmed ENOENT removes the folder; any other fstatat error leaves it.
        if (::fstatat(root_fd_, lock.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            RemoveTreeAt(root_fd_, folder.c_str(), 0);
    }
    ::flock(guard_fd_, LOCK_UN);
}

std::string TTempFolderManager::RootFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    OpenRootLocked();
    // The root path ends with '/'.
    return root_;
}

std::string TTempFolderManager::NewPrivateFolder(bool with_delimiter) {
    std::lock_guard<std::mutex> lock(mutex_);
    OpenRootLocked();
    // Shared hold of the guard: a cleanup elsewhere waits until folder and lock file exist.
    ::flock(guard_fd_, LOCK_SH);
    // Releases the shared guard on every exit, including the throw below.
    struct Unguard {
        int fd;
        ~Unguard() { ::flock(fd, LOCK_UN); }
    } unguard{guard_fd_};

    int last_error = 0;
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
        std::string name = "[" + NewGuid() + "]";
        // Only EEXIST tries another name, up to 64 times.
        if (::mkdirat(root_fd_, name.c_str(), 0700) != 0) {
            last_error = errno;
            if (errno == EEXIST) continue;
            break;  // read-only, full, no permission: another name will not help
        }
        std::string lock_name = name + kLockSuffix;
        // O_EXCL makes a leftover lock file with this name fail instead of being reused.
        int fd = ::openat(root_fd_, lock_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The lock descriptor stays open here; closing it would drop the flock and let a
            // cleanup take the folder.
            folders_.push_back({name, fd});
            return root_ + name + (with_delimiter ? "/" : "");
        }
        // This is errno from openat or flock, whichever failed.
        last_error = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(root_fd_, lock_name.c_str(), 0);
        }
        ::unlinkat(root_fd_, name.c_str(), AT_REMOVEDIR);
        if (last_error != EEXIST) break;
    }
    throw EFolderError("Cannot create a temporary folder in " + root_, last_error);
}

void TTempFolderManager::ReleaseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Folder& f : folders_) {
        // As in cleanup, the lock file goes only after its folder. The lock descriptor is closed
        // either way, so a later start can remove any leftover.
        if (RemoveTreeAt(root_fd_, f.name.c_str(), 0)) ::unlinkat(root_fd_, (f.name + kLockSuffix).c_str(), 0);
        ::close(f.lock_fd);
    }
    folders_.clear();
}

std::vector<std::string> TTempFolderManager::Folders() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    // These paths have no trailing '/'.
    for (const Folder& f : folders_) out.push_back(root_ + f.name);
    return out;
}

TTempFolderManager& ProcessTempFolders() {
    // Destroyed at normal process end, which removes this process's folders.
    static TTempFolderManager manager(SystemFolderOf("%TEMP%"));
    return manager;
}

std::string TempRootFolder() { return ProcessTempFolders().RootFolder(); }
std::string NewPrivateTempFolder(bool with_delimiter) { return ProcessTempFolders().NewPrivateFolder(with_delimiter); }
void ReleaseAllTempFolders() { ProcessTempFolders().ReleaseAll(); }

}  // namespace kv
