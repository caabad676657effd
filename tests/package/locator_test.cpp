// Opening shows: containers and loose projects, the file accessor and its hooks.
#include "package/show_locator.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "config/ini.h"
#include "package/container_format.h"
#include "package/file_source.h"
#include "package/load_throttle.h"
#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "package/paced_stream.h"
#include "package/path_modifiers.h"
#include "show_builder.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

std::string ReadAll(TStream* s) {
    if (!s) return "<none>";
    std::string out, buf(65536, '\0');
    for (;;) {
        int32_t n = s->Read(buf.data(), int32_t(buf.size()));
        if (n <= 0) break;
        out.append(buf.data(), size_t(n));
    }
    return out;
}

std::string Open(TFileAccessor& files, const std::string& name) { return ReadAll(files.OpenStream(name).get()); }

// Project text shared by two tests. In the tests that read it, FileMap and RotationState lines
// that start with ";" still take effect: with=sign.jpg maps to b.jpg and Turned.jpg gets 6. Keys
// and values may be quoted, and spaces may surround the equals sign.
const char kMappedProject[] =
    "[Main]\r\nKvlVersion=12.5\r\n"
    "[FileMap]\r\n"
    "old.jpg=b.jpg\r\n"
    ";\"with=sign.jpg\"=\"b.jpg\"\r\n"
    "\"empty.jpg\"=\"\"\r\n"
    "x.jpg=y.jpg\r\n"
    "y.jpg=x.jpg\r\n"
    "self.jpg=self.jpg\r\n"
    "[RotationState]\r\n"
    ";\"Pics\\Turned.jpg\"=6\r\n"
    ";\"b.jpg\"=4\r\n"
    ";\"c.jpg\" = 3\r\n";

TEST(ShowLocator, ContainerWithNameMapAndRotations) {
    kvtest::TempDir dir;
    std::string path = dir.Write("My Show.kvshow", kvtest::PackedShow({{"Project.kvl", kMappedProject},
                                                                        {"b.jpg", "bee"},
                                                                        {"y.jpg", "why"},
                                                                        {"x.jpg", "ex"},
                                                                        {"self.jpg", "me"}},
                                                                       TPackMode::kEnciphered));
    // Starts with a non-empty error so the test can check that a successful open clears it.
    std::string error = "x";
    auto show = TKvlShowLocator::OpenContainer(path, error);
    ASSERT_TRUE(show) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(show->FromContainer());
    EXPECT_EQ(show->KvlVersion(), "12.5");
    ASSERT_TRUE(show->Project());
    EXPECT_EQ(show->Project()->ReadText("Main", "KvlVersion", ""), "12.5");
    // For a container, the base folder is the folder that holds the container file, with a
    // trailing slash.
    EXPECT_EQ(show->Accessor()->BaseFolder(), dir.path().string() + "/");

    TFileAccessor& files = *show->Accessor();
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"b.jpg", "bee"},    {"OLD.JPG", "bee"},  {"with=sign.jpg", "bee"}, {"empty.jpg", "<none>"},
        {"x.jpg", "why"},    // a cycle stops at the last new name
        {"y.jpg", "ex"},     {"self.jpg", "me"},  {"missing.jpg", "<none>"},
    };
    // A trace of the cycle: x.jpg maps to y.jpg, and y.jpg maps back to x.jpg. The lookup for
    // x.jpg ends at y.jpg, whose bytes are "why", and the lookup for y.jpg ends at x.jpg. A
    // mapping to an empty name opens nothing, and a mapping to itself keeps the file's own entry.
    for (const Case& c : cases) EXPECT_EQ(Open(files, c.name), c.bytes) << c.name;

    // Streams are paced by the load callback.
    EXPECT_NE(dynamic_cast<TPacedStream*>(files.OpenStream("b.jpg").get()), nullptr);
    // The file source keeps the rotations. Its lookup ignores case and spaces around the equals
    // sign, and it returns 1 when no rotation applies, as for other.jpg.
    TFileSource* source = files.Source();
    EXPECT_EQ(source->RotationOf("PICS\\turned.jpg"), 6);
    EXPECT_EQ(source->RotationOf("b.jpg"), 1);
    EXPECT_EQ(source->RotationOf("c.jpg"), 3);
    EXPECT_EQ(source->RotationOf("other.jpg"), 1);
}

// What follows "|" chooses how a picture is read ("anim.gif|framesatlas"); the file is
// looked up without it, mapped names included, and either separator finds an entry.
TEST(ShowLocator, ContainerNamesWithSubItemsAndEitherSeparator) {
    kvtest::TempDir dir;
    std::string path = dir.Write("s.kvshow", kvtest::PackedShow({{"Project.kvl", kMappedProject},
                                                                {"b.jpg", "bee"},
                                                                {"Anim\\Run.gif", "gif"}},
                                                               TPackMode::kStored));
    std::string error;
    auto show = TKvlShowLocator::OpenContainer(path, error);
    ASSERT_TRUE(show) << error;
    TFileAccessor& files = *show->Accessor();
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"Anim\\Run.gif|framesatlas", "gif"}, {"Anim/Run.gif|framesatlas", "gif"}, {"anim/run.gif", "gif"},
        {"old.jpg|framesatlas", "bee"},       {"b.jpg|", "bee"},                    {"|framesatlas", "<none>"},
    };
    // An empty part after "|" still finds the file. An empty file part before "|" finds nothing.
    for (const Case& c : cases) EXPECT_EQ(Open(files, c.name), c.bytes) << c.name;
}

TEST(ShowLocator, ContainerErrors) {
    kvtest::TempDir dir;
    std::string error;
    EXPECT_FALSE(TKvlShowLocator::OpenContainer(dir / "none.kvshow", error));
    EXPECT_EQ(error, kErrShowNotFound);
    // A player without a show has no marker: the error is empty.
    EXPECT_FALSE(TKvlShowLocator::OpenContainer(dir.Write("player", std::string(5000, 'x')), error));
    EXPECT_EQ(error, "");
    // A container without a Project.kvl entry fails with kErrExeShowOpen, not with the not-found
    // error.
    std::string no_project = dir.Write("np.kvshow", kvtest::PackedShow({{"a.jpg", "a"}}, TPackMode::kStored));
    EXPECT_FALSE(TKvlShowLocator::OpenContainer(no_project, error));
    EXPECT_EQ(error, kErrExeShowOpen);
    // A project entry whose deflated bytes are damaged is a project that cannot be read.
    std::string damaged = kvtest::Container(
        "\xff\xfe\xfd", "\xEF\xBB\xBF" + kvtest::EntrySection("Project.kvl", 0, 3, 1));
    EXPECT_FALSE(TKvlShowLocator::OpenContainer(dir.Write("dp.kvshow", damaged), error));
    EXPECT_EQ(error, kErrExeShowOpen);
    // OpenShow accepts a project path with a backslash. When the folder does not exist, the error
    // is the not-found text.
    EXPECT_FALSE(TKvlShowLocator::OpenShow(dir / "none\\Project.kvl", error));
    EXPECT_EQ(error, kErrShowNotFound);
}

// The highest memory the process has held so far, in bytes.
int64_t PeakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Treats ru_maxrss as kibibytes, the unit Linux reports, and converts it to bytes.
    return int64_t(usage.ru_maxrss) * 1024;
}

// A deflated entry that inflates past its limit is refused by its running size before any
// of it is held: a 1 GiB bomb costs no memory, a project text above 64 MiB does not open.
TEST(ShowLocator, InflateBombsAreRefusedBeforeTheyAreHeld) {
    kvtest::TempDir dir;
    // 1 GiB of zeros deflates to about 1 MiB.
    auto zeros = MakeRef<TMemoryStream>();
    {
        // Deflates 1024 pieces of 1 MiB of zeros one piece at a time, so the full 1 GiB is never
        // held in memory.
        const std::string piece(size_t(1) << 20, '\0');
        std::string deflated;
        z_stream z{};
        // Window bits of -15 give a raw deflate stream with no zlib header, the same form
        // DeflateBuffer is asked for below.
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
        std::string out(1 << 16, '\0');
        // The extra round, with i equal to 1024, feeds no input and passes Z_FINISH to end the
        // stream.
        for (int i = 0; i <= 1024; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
            z.avail_in = i < 1024 ? uInt(piece.size()) : 0;
            const int flush = i < 1024 ? Z_NO_FLUSH : Z_FINISH;
            // Repeats while deflate fills the whole output buffer, because more output may still
            // be pending.
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, flush);
                deflated.append(out.data(), out.size() - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        zeros->Load(deflated);
    }
    const std::string bomb_bytes(reinterpret_cast<const char*>(zeros->Memory()), size_t(zeros->GetSize()));
    const std::string project = "[Main]\r\nKvlVersion=1\r\n";
    const std::string deflated_project = DeflateBuffer(project.data(), project.size(), -15);
    std::string body = bomb_bytes + deflated_project;
    // Places bomb.jpg at position 0 with the deflated zeros, and the project right after it. Both
    // entries use mode 1.
    const std::string text = "\xEF\xBB\xBF" + kvtest::EntrySection("bomb.jpg", 0, int64_t(bomb_bytes.size()), 1) +
                             kvtest::EntrySection("Project.kvl", int64_t(bomb_bytes.size()),
                                                  int64_t(deflated_project.size()), 1);
    const std::string show = dir.Write("bomb.kvshow", kvtest::Container(body, text));

    const int64_t before = PeakMemory();
    std::string error;
    TRef<TKvlShowLocator> locator = TKvlShowLocator::OpenContainer(show, error);
    ASSERT_TRUE(locator) << error;
    // Without a limit the open throws EZDecompressionError. With a 1 MiB limit it returns null
    // instead. In both cases peak memory must grow by less than 64 MiB.
    EXPECT_THROW(locator->Accessor()->OpenStream("bomb.jpg"), EZDecompressionError);
    EXPECT_EQ(locator->Accessor()->OpenStream("bomb.jpg", int64_t(1) << 20), nullptr);
    EXPECT_LT(PeakMemory() - before, int64_t(64) << 20);

    // The same bomb as the project text: the show does not open, with the container's error.
    const std::string text2 = "\xEF\xBB\xBF" + kvtest::EntrySection("Project.kvl", 0, int64_t(bomb_bytes.size()), 1);
    EXPECT_FALSE(TKvlShowLocator::OpenContainer(dir.Write("pbomb.kvshow", kvtest::Container(bomb_bytes, text2)), error));
    EXPECT_EQ(error, kErrExeShowOpen);
    // A stored project text above 64 MiB, and a loose one, are refused by their size (the
    // files are sparse: their text is never written nor read).
    const int64_t big = kMaxProjectTextSize + 1;
    const std::string text3 = "\xEF\xBB\xBF" + kvtest::EntrySection("Project.kvl", 0, big, 0);
    const std::string big_show = dir / "big.kvshow";
    const std::string loose = dir.Write("loose/Project.kvl", "");
    // resize_file extends the empty file with a hole, so the file is large but none of its text
    // bytes are written.
    std::filesystem::resize_file(loose, uintmax_t(big));
    {
        // Builds the container in place: a sparse body of big bytes, then the deflated entry list,
        // then the length and the marker, appended in that order.
        std::ofstream(big_show, std::ios::binary).close();
        std::filesystem::resize_file(big_show, uintmax_t(big));
        std::ofstream out(big_show, std::ios::binary | std::ios::app);
        out << DeflateBuffer(text3.data(), text3.size(), -15) << kvtest::Int64Bytes(big) << ".dne";
    }
    EXPECT_FALSE(TKvlShowLocator::OpenContainer(big_show, error));
    EXPECT_EQ(error, kErrExeShowOpen);
    // OpenProjectFile refuses the loose project by its size alone.
    EXPECT_FALSE(TKvlShowLocator::OpenProjectFile(loose));
    EXPECT_LT(PeakMemory() - before, int64_t(64) << 20);
}

// Files of a loose show are opened only when they are regular files, without blocking.
TEST(ShowLocator, FifosAndDevicesAreNotOpened) {
    kvtest::TempDir dir;
    dir.Write("show/Project.kvl", "[Main]\r\n");
    dir.Write("show/real.jpg", "bytes");
    ASSERT_EQ(mkfifo((dir / "show/pipe.jpg").c_str(), 0600), 0);
    // ForLooseFiles takes the folder path with a trailing slash.
    auto files = TFileAccessor::ForLooseFiles(dir / "show/");
    EXPECT_EQ(Open(*files, "pipe.jpg"), "<none>");
    // Absolute device paths are refused as well, even though they exist.
    EXPECT_EQ(Open(*files, "/dev/zero"), "<none>");
    EXPECT_EQ(Open(*files, "/dev/null"), "<none>");
    EXPECT_EQ(Open(*files, "real.jpg"), "bytes");
    // OpenDiskFile takes a disk path rather than a show name, and it refuses the FIFO too.
    EXPECT_EQ(ReadAll(files->OpenDiskFile(dir / "show/pipe.jpg").get()), "<none>");
    // The project itself named as a FIFO.
    ASSERT_EQ(mkfifo((dir / "fifo.kvl").c_str(), 0600), 0);
    // The FIFO has no writer, so an open that blocked would hang the test. Both calls must return
    // a failure instead.
    EXPECT_FALSE(TKvlShowLocator::OpenProjectFile(dir / "fifo.kvl"));
    std::string error;
    EXPECT_FALSE(TKvlShowLocator::OpenContainer(dir / "fifo.kvl", error));
}

TEST(ShowLocator, LooseProjectFindsWindowsNamesOnDisk) {
    kvtest::TempDir dir;
    dir.Write("show/Pictures/Beach.JPG", "sand");
    dir.Write("show/Pictures/Anim.gif", "frames");
    dir.Write("show/Music.MP3", "tune");
    dir.Write("shared/res/Theme.ini", "theme");
    // opt_exefn names a program folder on another machine. FileMap maps sea.jpg to a lowercase
    // path. One path modifier binds %Res% to the shared/res folder.
    dir.Write("show/Project.kvl", std::string("[Main]\r\nKvlVersion=3\r\nopt_exefn=C:\\Users\\author\\Show.exe\r\n") +
                                      "[FileMap]\r\nsea.jpg=pictures\\beach.jpg\r\n"
                                      "[PathModifiers]\r\nCount=1\r\nEnv0=%Res%\r\nPath0=" +
                                      (dir / "shared/res") + "\r\nDef0=0\r\n");
    std::string error;
    // The folder name and the project name both differ in case from the disk, and the separator is
    // a backslash.
    auto show = TKvlShowLocator::OpenShow(dir / "SHOW\\project.kvl", error);
    ASSERT_TRUE(show) << error;
    EXPECT_FALSE(show->FromContainer());
    EXPECT_EQ(show->KvlVersion(), "3");
    // The author's program folder does not exist here: files stay beside the project.
    EXPECT_EQ(show->Accessor()->BaseFolder(), dir / "show/");

    TFileAccessor& files = *show->Accessor();
    EXPECT_EQ(Open(files, "Pictures\\BEACH.jpg"), "sand");
    EXPECT_EQ(Open(files, "sea.jpg"), "sand");
    // The sub-item after "|" is dropped before the disk lookup.
    EXPECT_EQ(Open(files, "pictures\\anim.GIF|2"), "frames");
    // %RES% matches the modifier defined as %Res%, whatever the case.
    EXPECT_EQ(Open(files, "%RES%\\theme.ini"), "theme");
    EXPECT_EQ(Open(files, "Pictures\\none.jpg"), "<none>");

    // An author's path: the file name is looked for in the base folder.
    std::string path = "D:\\Author\\Sound\\music.mp3";
    // When FindDiskFile succeeds, it rewrites its argument in place to the real disk path.
    EXPECT_TRUE(files.FindDiskFile(path));
    EXPECT_EQ(path, dir / "show/Music.MP3");
    path = dir / "SHOW\\pictures\\beach.jpg";
    EXPECT_TRUE(files.FindDiskFile(path));
    EXPECT_EQ(path, dir / "show/Pictures/Beach.JPG");
    path = "%res%\\THEME.INI";
    EXPECT_TRUE(files.FindDiskFile(path));
    EXPECT_EQ(path, dir / "shared/res/Theme.ini");
    // A drive path whose file name is not in the base folder is not found.
    path = "D:\\nothing.jpg";
    EXPECT_FALSE(files.FindDiskFile(path));
    // OpenDiskFile uses the same lookup by file name in the base folder. Anim.gif is in Pictures,
    // not in the base folder, so only Music.MP3 is found.
    EXPECT_EQ(ReadAll(files.OpenDiskFile("X:\\MUSIC.mp3").get()), "tune");
    EXPECT_EQ(ReadAll(files.OpenDiskFile("X:\\anim.gif").get()), "<none>");

    // A project with Count 0 leaves no modifiers at all.
    dir.Write("other/Project.kvl", "[PathModifiers]\r\nCount=0\r\n");
    ASSERT_TRUE(TKvlShowLocator::OpenShow(dir / "other/Project.kvl", error));
    // Opening this show replaced the earlier modifier list with an empty one. A %styles% path then
    // passes through unchanged.
    EXPECT_TRUE(CurrentPathModifiers()->Empty());
    EXPECT_EQ(ApplyPathModifiers("%styles%\\a.ini"), "%styles%\\a.ini");
    // A hostile count is bounded by the keys that are there.
    dir.Write("hostile/Project.kvl", "[PathModifiers]\r\nCount=2000000000\r\nEnv0=%a%\r\nPath0=/x\r\n");
    ASSERT_TRUE(TKvlShowLocator::OpenShow(dir / "hostile/Project.kvl", error));
    // Count claims two billion entries, but only Env0 and Path0 exist, so the list holds at most
    // three items.
    EXPECT_LE(CurrentPathModifiers()->Items().size(), 3u);
    // Restores the default modifiers so later tests do not inherit this show's list.
    SetPathModifiers(TPathModifierList::Defaults());
}

TEST(ShowLocator, LooseProjectByRelativePath) {
    kvtest::TempDir dir;
    dir.Write("show/Project.kvl", "[Main]\r\nKvlVersion=4\r\n");
    dir.Write("show/Pictures/Beach.jpg", "sand");
    // Changes the working folder only long enough to open the relative path, and restores it
    // before any assertion can return early.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string error;
    auto show = TKvlShowLocator::OpenShow("show/../show/Project.kvl", error);
    std::filesystem::current_path(was);
    ASSERT_TRUE(show) << error;
    EXPECT_EQ(show->KvlVersion(), "4");
    EXPECT_EQ(Open(*show->Accessor(), "Pictures\\Beach.jpg"), "sand");
}

TEST(ShowLocator, HooksAliasAndColourSetup) {
    kvtest::TempDir dir;
    std::string project = dir.Write("loose/Project.kvl", "[Main]\r\nKvlVersion=1\r\n");
    // SetPathAlias and SetColorManagementSetup are static. They apply to every later open until
    // they are reset at the end of this test.
    TKvlShowLocator::SetPathAlias("Alias.kvshow", project);
    EXPECT_EQ(TKvlShowLocator::PathAlias().alias, "Alias.kvshow");
    EXPECT_EQ(TKvlShowLocator::PathAlias().real_path, project);
    int colour_calls = 0;
    TKvlShowLocator::SetColorManagementSetup([&](TKvlShowLocator&) { ++colour_calls; });
    std::string error;
    // The alias matches whatever the case and opens the loose project it points to, so
    // FromContainer is false even though OpenContainer was called.
    auto show = TKvlShowLocator::OpenContainer("ALIAS.KVSHOW", error);
    ASSERT_TRUE(show) << error;
    EXPECT_FALSE(show->FromContainer());
    // The colour setup hook runs exactly once for this successful open.
    EXPECT_EQ(colour_calls, 1);
    TKvlShowLocator::SetPathAlias("", "");
    EXPECT_TRUE(TKvlShowLocator::PathAlias().alias.empty());
    TKvlShowLocator::SetColorManagementSetup(nullptr);
    // Once the alias is cleared, the same name is just a missing file.
    EXPECT_FALSE(TKvlShowLocator::OpenContainer("Alias.kvshow", error));
}

TEST(FileAccessor, FilterFallbackCloneAndProviders) {
    kvtest::TempDir dir;
    // Builds an accessor directly over an unpacked container, without going through a locator.
    auto unpack = MakeRef<TKvlUnpack>(dir.Write("s.kvshow", kvtest::PackedShow({{"a.txt", "aaa"}}, TPackMode::kStored)));
    auto files = TFileAccessor::ForContainer(unpack);
    // The fallback opener supplies a stream for any name the container lacks.
    files->SetFallbackOpener([](const std::string& name) {
        auto m = MakeRef<TMemoryStream>();
        m->Load("fallback:" + name);
        return TRef<TStream>(m);
    });
    EXPECT_EQ(Open(*files, "a.txt"), "aaa");
    EXPECT_EQ(Open(*files, "b.txt"), "fallback:b.txt");
    // The stream filter receives each opened stream with its name and may replace it. Here only
    // a.txt is replaced.
    files->SetStreamFilter([](const std::string& name, TRef<TStream> s) -> TRef<TStream> {
        if (name != "a.txt") return s;
        auto m = MakeRef<TMemoryStream>();
        m->Load("filtered");
        return m;
    });
    EXPECT_EQ(Open(*files, "a.txt"), "filtered");

    // The clone shares the source and the base folder, but not the fallback opener or the filter.
    auto copy = files->Clone();
    EXPECT_EQ(copy->Source(), files->Source());
    EXPECT_EQ(copy->BaseFolder(), files->BaseFolder());
    EXPECT_EQ(Open(*copy, "a.txt"), "aaa");  // hooks belong to one accessor

    TFileSource& source = *files->Source();
    // Each source has its own number. A disk accessor made from this accessor has a different one.
    EXPECT_NE(source.SourceNumber(), TFileAccessor::ForDiskFiles(files.get())->Source()->SourceNumber());
    std::string order;
    // Providers run in the order they were added. Resetting the handle that AddImageProvider
    // returned takes that provider out of the list.
    auto first = source.AddImageProvider([&](TFileSource&, const std::string&) {
        order += "1";
        return TRef<TRefObject>();
    });
    auto second = source.AddImageProvider([&](TFileSource&, const std::string&) {
        order += "2";
        return TRef<TRefObject>();
    });
    for (auto& p : source.ImageProviders()) p(source, "x");
    EXPECT_EQ(order, "12");
    first.reset();
    order.clear();
    for (auto& p : source.ImageProviders()) p(source, "x");
    EXPECT_EQ(order, "2");
}

TEST(FileAccessor, EntriesReadInParallel) {
    std::vector<kvtest::ShowFile> showfiles;
    // Eight threads each clone the accessor and read their own 300000-byte entry five times, in
    // every pack mode. Every read must return the exact bytes.
    for (int i = 0; i < 8; ++i) showfiles.push_back({"f" + std::to_string(i), std::string(300000, char('a' + i))});
    kvtest::TempDir dir;
    for (TPackMode mode : {TPackMode::kStored, TPackMode::kDeflated, TPackMode::kEnciphered}) {
        auto unpack = MakeRef<TKvlUnpack>(dir.Write("p.kvshow", kvtest::PackedShow(showfiles, mode)));
        auto files = TFileAccessor::ForContainer(unpack);
        std::vector<std::thread> threads;
        std::vector<int> ok(8, 0);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                auto mine = files->Clone();
                for (int round = 0; round < 5; ++round)
                    ok[size_t(t)] += Open(*mine, "f" + std::to_string(t)) == showfiles[size_t(t)].bytes;
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[size_t(t)], 5) << t;
    }
}

TEST(LoadThrottle, ModesPaceAndPriorityComesBack) {
    // errno is cleared because getpriority can legitimately return -1. The value read here is the
    // priority that must come back later.
    errno = 0;
    const int before = ::getpriority(PRIO_PROCESS, 0);
    for (int mode : {0, 1, 2, 3}) {
        SetLoadThrottleMode(mode);
        EXPECT_EQ(LoadThrottleMode(), mode);
        // Calls the pacing callback 20 times in each mode.
        for (int i = 0; i < 20; ++i) LoadThrottleCallback();
        // A raised priority is checked only when running as root, since lowering the nice value
        // needs privilege.
        if (mode == 2 && ::geteuid() == 0) {
            EXPECT_LT(::getpriority(PRIO_PROCESS, 0), before);
        }
    }
    // Going back to mode 0 must restore the priority the process started with.
    SetLoadThrottleMode(0);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), before);
}

TEST(LoadThrottle, AbortModeStopsOnlyTheReadsOfMarkedLoaderThreads) {
    // Makes a fresh paced stream over three pieces of bytes, rewound to the start.
    auto paced = [] {
        auto base = MakeRef<TMemoryStream>();
        std::string bytes(3 * TPacedStream::kPieceSize, 'x');
        base->Write(bytes.data(), int32_t(bytes.size()));
        base->SetPosition(0);
        return MakeRef<TPacedStream>(base);
    };
    std::string out(3 * TPacedStream::kPieceSize, 0);
    // In mode 3, LoadAbortRequested reports true.
    SetLoadThrottleMode(3);
    EXPECT_TRUE(LoadAbortRequested());
    // Unmarked readers (the user interface, the music) are not disturbed.
    EXPECT_EQ(paced()->Read(out.data(), int32_t(out.size())), int32_t(out.size()));
    // On a thread that holds a TAbortableLoad marker, the paced read is cut off with EAbort.
    std::thread([&] {
        TAbortableLoad loader;
        EXPECT_THROW(paced()->Read(out.data(), int32_t(out.size())), EAbort);
    }).join();
    {
        // With the marker still held, switching back to mode 0 lets the read finish in full.
        TAbortableLoad loader;
        SetLoadThrottleMode(0);
        EXPECT_FALSE(LoadAbortRequested());
        EXPECT_EQ(paced()->Read(out.data(), int32_t(out.size())), int32_t(out.size()));
    }
}

}  // namespace
}  // namespace kv
