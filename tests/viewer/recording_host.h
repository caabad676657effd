/*
 * RecordingHost and RecordingSystem are fakes whose public fields set what the viewer code under
 * test sees. Each call from that code is appended, as one text line, to the calls list of the fake
 * it went to, so host calls and system calls are checked separately and in order. Setters write
 * back into the same fields their getters read, so a later query sees the change. FourSlides
 * builds the source a test assigns to RecordingHost::source.
 */
#pragma once
// A main window and a system made up by the tests: they record what the dispatcher and the
// input handling ask of them as lines of text, keep the viewer's position and pause state
// the way the show viewer does, and never start anything.

#include <map>
#include <string>
#include <vector>

#include "model/kvl_source.h"
#include "model/source_fixtures.h"
#include "viewer/action_host.h"
#include "viewer/action_system.h"

namespace kvtest {

// Four slides of 5 s without transitions that stop at the end. extra_main adds keys to
// section "Main", sections more sections; the program's name decides screen-saver mode.
inline kv::TRef<kv::TKvlSource> FourSlides(const std::string& extra_main = {}, const std::string& sections = {},
                                           const std::string& program = "/opt/kvplayer/kvplayer") {
    // extra_main lands inside Main before the Times section, and sections after the four slide
    // times (5000, 10000, 15000 and 20000 ms).
    return Source("[Main]\r\nopt_repeat=stop\r\n" + extra_main +
                      "[Times]\r\nopt_slidescount=4\r\nopt_synchpos1=5000\r\nopt_synchpos2=10000\r\n"
                      "opt_synchpos3=15000\r\nopt_synchpos4=20000\r\n" + sections,
                  nullptr, program);
}

class RecordingHost : public kv::TActionHost {
public:
    bool HasViewer() const override { return has_viewer; }
    bool HasEngine() const override { return has_engine; }
    const kv::TKvlSource* Source() const override { return source.get(); }
    int32_t Position() const override { return position; }
    bool Paused() const override { return paused; }
    void SetPaused(bool p) override {
        // Setting the pause state it already has is neither stored nor logged, so repeated pauses
        // leave one line.
        if (p == paused) return;
        paused = p;
        Log("SetPaused " + Flag(p));
    }
    void SetPosition(int32_t t) override {
        // Negative times are ignored and not logged.
        if (t < 0) return;
        position = t;
        Log("SetPosition " + std::to_string(t));
    }
    void SetPositionAndPause(int32_t t, bool p) override {
        // Unlike SetPosition, this always logs and always sets the pause flag; for t = -1 it logs
        // "SetPositionAndPause -1 true" while position stays unchanged.
        if (t >= 0) position = t;
        paused = p;
        Log("SetPositionAndPause " + std::to_string(t) + " " + Flag(p));
    }
    void GrabImage() override { Log("GrabImage"); }
    void SaveSlide() override { Log("SaveSlide"); }
    void ChangePrinter() override { Log("ChangePrinter"); }
    void ShowHelp() override { Log("ShowHelp"); }
    void OpenDialog(const std::string& name) override { Log("OpenDialog " + name); }
    void CloseDialog() override { Log("CloseDialog"); }
    bool HasDialog() const override { return has_dialog; }
    bool StoppedAtBarrier() const override { return at_barrier; }
    void ClearStoppedAtBarrier() override {
        // Clearing the flag makes a later StoppedAtBarrier return false.
        at_barrier = false;
        Log("ClearStoppedAtBarrier");
    }
    void MouseEvent(const kv::TMouseEvent& e) override {
        Log("MouseEvent " + std::to_string(e.x) + "," + std::to_string(e.y));
    }
    void MouseEventWithAction(const kv::TMouseEvent&, const kv::TKvlActionInfo& a) override {
        // Only the action's kind is logged, not the pointer's coordinates.
        Log("MouseEventWithAction " + std::to_string(a.Kind));
    }
    void RequestExit(int code) override { Log("RequestExit " + std::to_string(code)); }
    void CloseWindow() override { Log("CloseWindow"); }
    bool OpenShow(const std::string& path, const kv::TStartPosition& start) override {
        // The start value is tagged "time" or "slide" from is_time; the result is whatever
        // open_succeeds holds.
        Log("OpenShow " + path + " " + std::to_string(start.value) + (start.is_time ? " time" : " slide"));
        return open_succeeds;
    }
    std::string ShowPath() const override { return show_path; }
    std::string ShowFolder() const override { return show_folder; }
    std::string ProjectFilePath() const override { return project_file; }
    std::string ShowVersion() const override { return version; }
    void ShowMessage(const std::string& caption, const std::string& text, kv::TMessageIcon icon) override {
        // The icon is logged as its integer value.
        Log("Box [" + caption + "] " + text + " icon " + std::to_string(int(icon)));
    }
    bool AskToRun(const std::string& command) override {
        Log("AskToRun " + command);
        return run_answer;
    }
    bool Topmost() const override { return topmost; }
    void SetTopmost(bool t) override {
        // Unlike SetPaused, this stores and logs even when the value is unchanged.
        topmost = t;
        Log("SetTopmost " + Flag(t));
    }
    bool StartupMode() const override { return startup_mode; }
    bool CursorHidden() const override { return cursor_hidden; }
    uint64_t MillisecondsSinceCreated() const override { return since_created; }

    void Log(const std::string& line) { calls.push_back(line); }
    static std::string Flag(bool b) { return b ? "true" : "false"; }

    std::vector<std::string> calls;
    kv::TRef<kv::TKvlSource> source;
    bool has_viewer = true, has_engine = true, has_dialog = false, at_barrier = false;
    int32_t position = 0;
    bool paused = false;
    bool open_succeeds = true;
    bool run_answer = true;
    std::string show_path = "/shows/main.kvshow", show_folder = "/shows/", project_file, version = "5.6";
    bool topmost = false, startup_mode = false, cursor_hidden = false;
    uint64_t since_created = 60000;
};

// Files it "has" are listed by path; programs and addresses are recorded, not started.
class RecordingSystem : public kv::TActionSystem {
public:
    // Each argument is bracketed, so {"a", "b c"} logs "spawn [a] [b c]"; with spawn_succeeds
    // false it reports not started and error 2.
    kv::TSpawnResult SpawnProgram(const std::vector<std::string>& argv, const kv::TSpawnOptions&) override {
        std::string line = "spawn";
        for (const std::string& a : argv) line += " [" + a + "]";
        calls.push_back(line);
        kv::TSpawnResult r;
        r.started = spawn_succeeds;
        r.error = spawn_succeeds ? 0 : 2;
        return r;
    }
    // Opening a document always reports started.
    kv::TSpawnResult OpenDocument(const std::string& target) override {
        calls.push_back("open [" + target + "]");
        kv::TSpawnResult r;
        r.started = true;
        return r;
    }
    bool ReadContainerVersion(const std::string& path, std::string& v) override {
        auto it = versions.find(path);
        if (it == versions.end()) return false;
        v = it->second;
        return true;
    }
    std::string FindFile(const std::string& path) override {
        auto it = files.find(path);
        // A listed path is returned unchanged whatever its kind; an unlisted one gives an empty
        // string.
        return it == files.end() ? std::string() : path;
    }
    kv::TProgramFileKind ProgramFileKind(const std::string& path) override {
        auto it = files.find(path);
        return it == files.end() ? kv::TProgramFileKind::kNotFound : it->second;
    }

    std::vector<std::string> calls;
    std::map<std::string, kv::TProgramFileKind> files;
    // Only paths listed here have a version; any other makes ReadContainerVersion return false and
    // leave v untouched.
    std::map<std::string, std::string> versions;  // container path -> version
    bool spawn_succeeds = true;
};

}  // namespace kvtest
