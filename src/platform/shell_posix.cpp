/*
 * Starts programs with posix_spawnp from an argument vector. Spawn does the shared work: standard
 * input from /dev/null, an optional start folder, default signal handling, an empty signal mask
 * and a process group of the child's own. SpawnProgram hands each started child to a detached
 * thread that reaps it. RunProgram instead polls for the exit and kills the child at its deadline.
 * OpenDocument passes one checked target to xdg-open.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "foundation/clock.h"
#include "foundation/exceptions.h"
#include "platform/shell.h"

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace kv {

namespace {

// Spawns argv; result: the process id or the error.
TSpawnResult Spawn(const std::vector<std::string>& argv, const TSpawnOptions& options) {
    TSpawnResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = EINVAL;
        return result;
    }
    // The pointers refer to the caller's strings, which outlive posix_spawnp; the trailing null
    // ends the vector as exec requires.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.working_folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());
    // The child gets the default signal handling back (SDL catches some signals here) and
    // its own process group, so a terminal's Ctrl+C meant for the player spares it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Process group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.started = true;
    result.process_id = pid;
    return result;
}

// An exit with status 3 gives 3, and a child killed by SIGKILL (9) gives 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string TSpawnResult::ErrorText() const {
    return started ? std::string() : SystemErrorText(error);
}

TSpawnResult SpawnProgram(const std::vector<std::string>& argv, const TSpawnOptions& options) {
    TSpawnResult result = Spawn(argv, options);
    if (result.started) {
        // Someone has to collect the exit status, or the program stays a zombie.
        const pid_t pid = static_cast<pid_t>(result.process_id);
        // The thread waits for this pid only, retrying when a signal interrupts waitpid, and ends
        // once the child is reaped.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return result;
}

TRunResult RunProgram(const std::vector<std::string>& argv, int32_t timeout_ms,
                      const TSpawnOptions& options) {
    TRunResult run;
    const TSpawnResult spawned = Spawn(argv, options);
    run.started = spawned.started;
    run.error = spawned.error;
    if (!spawned.started) return run;
    const pid_t pid = static_cast<pid_t>(spawned.process_id);
    // A negative timeout counts as 0: the child gets one WNOHANG check and is then killed.
    const uint64_t deadline = TickCount() + static_cast<uint64_t>(std::max<int32_t>(timeout_ms, 0));
    int status = 0;
    // The pause doubles from 1 ms (1, 2, 4, 8, 16) and then stays at 20 ms, so a quick exit is
    // seen early without busy waiting later.
    for (auto pause = std::chrono::milliseconds(1);;
         pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // Any other waitpid failure returns with exit_code still -1 and timed_out false.
        if (done < 0 && errno != EINTR) return run;
        if (TickCount() >= deadline) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child, so exit_code becomes 128 + 9 = 137.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(pause);
    }
    run.exit_code = ExitCodeOf(status);
    return run;
}

TSpawnResult OpenDocument(const std::string& target) {
    if (target.empty() || target[0] == '-') {
        TSpawnResult refused;
        refused.error = EINVAL;
        return refused;
    }
    // started only says xdg-open was launched, not that the target opened.
    return SpawnProgram({"xdg-open", target});
}

}  // namespace kv
