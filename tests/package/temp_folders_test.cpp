#include "package/temp_folders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/exceptions.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string NoSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// A second "player": a child process that makes a private folder under base, reports its
// path through a pipe and then waits to be killed.
struct ChildPlayer {
    pid_t pid = -1;
    std::string folder;

    explicit ChildPlayer(const std::string& base) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            std::string path;
            try {
                auto* manager = new TTempFolderManager(base);  // never destroyed: the process is killed
                path = manager->NewPrivateFolder(false);
                WriteFile(path + "/data.bin", "payload");
            } catch (...) {
            }
            path += "\n";
            (void)!::write(fds[1], path.data(), path.size());
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char buf[4096];
        ssize_t n, total = 0;
        while (total < ssize_t(sizeof(buf)) && (n = ::read(fds[0], buf + total, sizeof(buf) - size_t(total))) > 0) {
            total += n;
            if (buf[total - 1] == '\n') break;
        }
        ::close(fds[0]);
        folder.assign(buf, size_t(std::max<ssize_t>(total - 1, 0)));
    }
    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~ChildPlayer() { Kill(); }
};

TEST(TempFolders, PerUserRootAndPrivateFoldersWithLocks) {
    kvtest::TempDir base;
    TTempFolderManager manager(base.path().string());
    std::string root = manager.RootFolder();
    EXPECT_EQ(root, base.path().string() + "/VEXLON_TEMP_ROOT-" + std::to_string(::geteuid()) + "/");
    struct stat st;
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string a = manager.NewPrivateFolder(true);
    std::string b = manager.NewPrivateFolder(false);
    EXPECT_EQ(a.back(), '/');
    EXPECT_NE(NoSlash(a), b);
    for (const std::string& f : {NoSlash(a), b}) {
        EXPECT_EQ(f.rfind(root + "[", 0), 0u) << f;
        EXPECT_EQ(f.back(), ']');
        EXPECT_TRUE(fs::is_directory(f));
        EXPECT_TRUE(fs::is_regular_file(f + ".lock"));
    }
    WriteFile(b + "/sub/deeper/file.txt", "x");
    manager.ReleaseAll();
    for (const std::string& f : {NoSlash(a), b}) {
        EXPECT_FALSE(Exists(f));
        EXPECT_FALSE(Exists(f + ".lock"));
    }
}

TEST(TempFolders, RootIsRepairedOrRefused) {
    kvtest::TempDir base;
    const std::string root = base / ("VEXLON_TEMP_ROOT-" + std::to_string(::geteuid()));
    // Too open: tightened to 0700.
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    ::chmod(root.c_str(), 0777);
    TTempFolderManager(base.path().string()).RootFolder();
    struct stat st;
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(root);

    // A symbolic link in its place is not followed.
    fs::create_directory(base / "elsewhere");
    fs::create_directory_symlink(base / "elsewhere", root);
    EXPECT_THROW(TTempFolderManager(base.path().string()).RootFolder(), EAbort);
    fs::remove(root);

    // Another user's root is refused (only root can make one for the test).
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
        ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
        EXPECT_THROW(TTempFolderManager(base.path().string()).RootFolder(), EAbort);
    }
}

TEST(TempFolders, TwoPlayersKeepApartAndAKilledPlayersFolderIsRemovedByTheNextStart) {
    kvtest::TempDir base;
    ChildPlayer child(base.path().string());
    ASSERT_FALSE(child.folder.empty());
    ASSERT_TRUE(Exists(child.folder + "/data.bin"));

    // This player starts while the child runs: the child's folder is left alone.
    TTempFolderManager mine(base.path().string());
    std::string own = mine.NewPrivateFolder(false);
    EXPECT_NE(own, child.folder);
    EXPECT_TRUE(Exists(child.folder + "/data.bin"));
    EXPECT_TRUE(Exists(child.folder + ".lock"));

    // The child dies without cleaning up; the next start removes what it left.
    child.Kill();
    ASSERT_TRUE(Exists(child.folder));
    TTempFolderManager next(base.path().string());
    next.RootFolder();
    EXPECT_FALSE(Exists(child.folder));
    EXPECT_FALSE(Exists(child.folder + ".lock"));
    // ... but not the folder of a player that still runs.
    EXPECT_TRUE(Exists(own));
    EXPECT_TRUE(Exists(own + ".lock"));
}

TEST(TempFolders, StaleLeftoversAreRemovedWithoutFollowingLinks) {
    kvtest::TempDir base;
    const std::string root = TTempFolderManager(base.path().string()).RootFolder();
    // A stale folder holding a link to precious data outside the root.
    WriteFile(base / "precious/keep.txt", "keep");
    fs::create_directory(root + "[stale]");
    WriteFile(root + "[stale].lock", "");
    fs::create_directory_symlink(base / "precious", root + "[stale]/link");
    fs::create_symlink(base / "precious/keep.txt", root + "[stale]/file-link");
    // A folder whose lock file never got made, and a lock file whose folder is gone.
    fs::create_directory(root + "[nolock]");
    WriteFile(root + "[orphan].lock", "");

    TTempFolderManager(base.path().string()).RootFolder();
    EXPECT_FALSE(Exists(root + "[stale]"));
    EXPECT_FALSE(Exists(root + "[stale].lock"));
    EXPECT_FALSE(Exists(root + "[nolock]"));
    EXPECT_FALSE(Exists(root + "[orphan].lock"));
    EXPECT_EQ(kvtest::ReadFileBytes(base / "precious/keep.txt"), "keep");
}

// Runs in a child that is not root (root writes anywhere): an unwritable root makes
// folder creation fail after a bounded number of attempts instead of looping.
TEST(TempFolders, CreationGivesUpOnAnUnwritableRoot) {
    kvtest::TempDir base;
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(::chown(base.path().c_str(), 65534, 65534), 0);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        if (as_root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        int code = 2;
        try {
            TTempFolderManager manager(base.path().string());
            std::string root = manager.RootFolder();
            ::chmod(root.c_str(), 0500);
            try {
                manager.NewPrivateFolder(false);
                code = 1;
            } catch (const EFolderError&) {
                code = 0;
            }
            ::chmod(root.c_str(), 0700);
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kv
