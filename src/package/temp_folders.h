#pragma once
// Private temporary folders. Every running player makes its folders under one root and
// marks each with a lock file beside it that it holds locked (flock) for as long as it
// runs; the first use of the root in a process removes the folders whose lock nobody
// holds, which are the folders of players that ended without cleaning up.
//
// The root is per user: "VEXLON_TEMP_ROOT-<uid>" in the system temporary folder, mode 0700
// and owned by the user (a root owned by anyone else is refused, since files in it could
// be swapped under us). Folders are named "[" + a random GUID + "]"; everything is done
// relative to an open handle of the root, and deletion never follows symbolic links.
// A guard file in the root is held shared while a folder and its lock file are being made
// and exclusively while stale folders are removed, so cleanup never sees a half-made pair.

#include <mutex>
#include <string>
#include <vector>

namespace kv {

class TTempFolderManager {
public:
    // base_folder: where the root is made (the system temporary folder).
    explicit TTempFolderManager(std::string base_folder);
    ~TTempFolderManager();
    TTempFolderManager(const TTempFolderManager&) = delete;
    TTempFolderManager& operator=(const TTempFolderManager&) = delete;

    // The root with a trailing slash. The first call makes it (an assertion
    // "VendorTemp Create Error: " + path when that fails) and removes stale folders.
    std::string RootFolder();
    // A new private folder (with a trailing slash when asked). Raises EFolderError when no
    // folder can be made after a bounded number of attempts (read-only or full disk).
    std::string NewPrivateFolder(bool with_delimiter);
    // Removes every folder of this manager with its lock file. A folder that cannot be
    // removed keeps its (now unlocked) lock file, so that a later start retries.
    void ReleaseAll();

    // Registered folders (paths without trailing slash), for tests and diagnostics.
    std::vector<std::string> Folders();

private:
    struct Folder {
        std::string name;
        int lock_fd;
    };
    void OpenRootLocked();
    void RemoveStaleLocked();

    std::mutex mutex_;
    std::string base_;
    std::string root_;
    int root_fd_ = -1;
    int guard_fd_ = -1;
    std::vector<Folder> folders_;
};

// The process-wide manager over the system temporary folder ("%TEMP%"); its folders are
// removed when the process ends normally.
TTempFolderManager& ProcessTempFolders();
std::string TempRootFolder();
std::string NewPrivateTempFolder(bool with_delimiter);
void ReleaseAllTempFolders();

// Removes a folder with everything in it, never following symbolic links (a link inside
// is removed as a link). Result: true when the folder is gone.
bool RemoveFolderTree(const std::string& path);

}  // namespace kv
