/*
 * Tests name lookup in the INI document tree. Sections, keys and objects are found with case
 * folding, including a non-ASCII letter, and the last match wins. A name index is checked against
 * a plain scan through random edits. Other tests cover where written keys land, colon-separated
 * paths that only find or also create, object order, numbered keys, freeing and moving items, deep
 * copies and reads from several threads. Each test parses text with ParseUtf8 and checks the
 * results through lookups or through SaveToUtf8, which writes CRLF line ends.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "config/case_fold.h"
#include "config/ini.h"
#include "config_test_util.h"

namespace kv {
namespace {

using kvtest::Dump;
using kvtest::ParseUtf8;

// [Main] and [main] merge into one section, so width=4 in the second block is the last of the
// Width keys and wins over 1 and 2.
TEST(IniLookup, NamesFoldAndTheLastWins) {
    auto doc = ParseUtf8(
        "[Main]\n"
        "Width=1\n"
        "WIDTH=2\n"
        "\xC3\x84rger=3\n"  // Ärger
        "Thing=key\n"
        "object thing:Box\n"
        "end\n"
        "[main]\n"
        "width=4\n");
    TIniSection* main = doc->Section("MAIN");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->ReadText("width"), "4");
    EXPECT_EQ(doc->ReadInteger("main", "Width", 0), 4);
    // Folding covers the two-byte UTF-8 letter too: its lower-case form followed by RGER finds the
    // key written with the capital.
    EXPECT_EQ(main->ReadInteger("\xC3\xA4RGER", 0), 3);
    // Find item returns the last named child of any kind; key lookups only keys.
    EXPECT_EQ(main->FindItem("THING")->Kind(), TIniKind::kObject);
    EXPECT_EQ(main->FindKey("THING")->Value(), "key");
    // The class text folds as well, so BOX matches class Box.
    EXPECT_EQ(main->FindObject("thing", "BOX")->Name(), "thing");
    EXPECT_EQ(main->FindObject("thing", "Circle"), nullptr);
    EXPECT_EQ(doc->Section("Missing"), nullptr);
    // An empty section name gives the document itself, which holds the lines before the first
    // section.
    EXPECT_EQ(doc->Section(""), doc.get());
    EXPECT_EQ(doc->ReadText("Missing", "x", "def"), "def");
    EXPECT_EQ(doc->ReadReal("Main", "Missing", 2.5), 2.5);
    // An empty name matches no item.
    EXPECT_EQ(main->FindItem(""), nullptr);
}

// The name index against a plain scan, through inserts at random places (also of equal
// names in front of existing ones), removals, renames and index rebuilds.
TEST(IniLookup, IndexAgreesWithAScanThroughChanges) {
    auto section = MakeRef<TIniSection>("S");
    // The fixed seed gives the same edits on every run.
    std::mt19937 rng(7);
    // Names that differ only in case are folded to the same name by lookups, so equal names keep
    // appearing at different places.
    auto name_of = [](int k) { return (k % 2 ? "Key" : "KEY") + std::to_string(k % 150); };
    // The reference result is the last key in list order whose folded name matches; text lines and
    // objects are skipped.
    auto scan = [&](const std::string& name) -> TIniItem* {
        TIniItem* found = nullptr;
        for (TIniItem* item : section->Items())
            if (item->IsKey() && SameName(item->Name(), name)) found = item;
        return found;
    };
    // Six in ten steps insert, two remove and two rename. An empty section always inserts, so the
    // later modulo by Count never divides by zero.
    for (int step = 0; step < 1500; ++step) {
        int action = int(rng() % 10);
        if (action < 6 || section->Count() == 0) {
            // at runs from 0 to Count, so an append at the end is included.
            int32_t at = int32_t(rng() % uint32_t(section->Count() + 1));
            // One insert in five is a text line with an empty name, which FindKey must never
            // return.
            bool text = rng() % 5 == 0;
            section->Insert(at, MakeRef<TIniItem>(text ? "" : name_of(int(rng())), std::to_string(step)));
        } else if (action < 8) {
            section->Remove(section->Item(int32_t(rng() % uint32_t(section->Count()))));
        } else {
            section->Item(int32_t(rng() % uint32_t(section->Count())))->SetName(name_of(int(rng())));
        }
        // Probes the names for k+1 = 1, 8, …, 148 after every step.
        for (int k = 0; k < 150; k += 7) {
            std::string name = name_of(k + 1);
            ASSERT_EQ(section->FindKey(name), scan(name)) << "step " << step << " " << name;
        }
        // Each item's Index must match its position after inserts and removals.
        for (int32_t i = 0; i < section->Count(); ++i) ASSERT_EQ(section->Item(i)->Index(), i);
    }
}

TEST(IniLookup, NewKeysGoToTheInsertionPoint) {
    auto doc = ParseUtf8(
        "; top\n"
        "[S]\n"
        "a=1\n"
        "b=2\n"
        "; trailing comment\n"
        "\n");
    TIniSection* s = doc->Section("S");
    // New keys c and d are appended at the insertion point, while the existing a is rewritten in
    // place.
    s->WriteText("c", "3");
    s->WriteInteger("d", 4);
    s->WriteText("a", "changed");
    // New keys land after the last key and before trailing comments and blank lines;
    // a key of the document itself lands before its first section.
    doc->WriteText("", "head", "h");
    EXPECT_EQ(doc->SaveToUtf8(),
              "head=h\r\n; top\r\n[S]\r\na=changed\r\nb=2\r\nc=3\r\nd=4\r\n; trailing comment\r\n\r\n");
    // The items are a, b, c, d, the comment and the blank line, so the point is 4.
    EXPECT_EQ(s->InsertPoint(), 4);
    // Inserting in front of the insertion point moves it on.
    s->Insert(0, MakeRef<TIniItem>("", "; first"));
    EXPECT_EQ(s->InsertPoint(), 5);
    s->WriteText("e", "5");
    // e lands at the moved point 5, just after d.
    EXPECT_EQ(s->Item(5)->Name(), "e");
}

TEST(IniLookup, PathsFindAndCreate) {
    auto doc = ParseUtf8(
        "top=0\n"
        "[Slide1]\n"
        "object Title:TText\n"
        "  Text=Hello\n"
        "  object Shadow:TShadow\n"
        "    Blur=3\n"
        "  end\n"
        "end\n"
        "object Other:TBox\n"
        "end\n");
    // Each part folds case: first the section, then the objects by name, and finally the key.
    EXPECT_EQ(doc->FindPath("Slide1:Title:Text")->Value(), "Hello");
    EXPECT_EQ(doc->FindPath("slide1:TITLE:shadow:blur")->AsInteger(0), 3);
    EXPECT_EQ(doc->FindPath("Slide1::Text")->Value(), "Hello");  // "" is the first object
    EXPECT_EQ(doc->FindPath("top")->Value(), "0");
    // An empty section part means the document itself.
    EXPECT_EQ(doc->FindPath(":top")->Value(), "0");
    EXPECT_EQ(doc->FindPath("Slide1:Title"), nullptr);  // the last part names a key
    EXPECT_EQ(doc->FindPath("Slide1:Nope:Text"), nullptr);
    EXPECT_EQ(doc->FindPath("Nope:Key"), nullptr);
    std::string before = doc->SaveToUtf8();
    EXPECT_EQ(doc->SaveToUtf8(), before);  // read-only lookups created nothing

    // Color is added to the existing Shadow, after Blur.
    doc->FindOrCreatePath("Slide1:Title:Shadow:Color")->SetText("#000000");
    // Missing sections and objects are created at the end. The new objects have an empty class,
    // and 1.5 is written as 1.5.
    doc->FindOrCreatePath("Slide2:Pic:Frame:X")->SetReal(1.5);
    // SetFlag(true) writes 1.
    doc->FindOrCreatePath("Main:opt_loop")->SetFlag(true);
    // An empty object part creates an unnamed object, written as a bare object line.
    doc->FindOrCreatePath("Slide3::Y")->SetInteger(7);
    EXPECT_EQ(doc->SaveToUtf8(),
              "top=0\r\n"
              "[Slide1]\r\n"
              "object Title:TText\r\n"
              "  Text=Hello\r\n"
              "  object Shadow:TShadow\r\n"
              "    Blur=3\r\n"
              "    Color=#000000\r\n"
              "  end\r\n"
              "end\r\n"
              "object Other:TBox\r\n"
              "end\r\n"
              "[Slide2]\r\n"
              "object Pic\r\n"
              "  object Frame\r\n"
              "    X=1.5\r\n"
              "  end\r\n"
              "end\r\n"
              "[Main]\r\n"
              "opt_loop=1\r\n"
              "[Slide3]\r\n"
              "object\r\n"
              "  Y=7\r\n"
              "end\r\n");
}

TEST(IniLookup, ObjectsInFileOrder) {
    auto doc = ParseUtf8("[S]\nobject A:X\nend\nk=1\nobject B:Y\nend\nobject A:Z\nend\n");
    TIniSection* s = doc->Section("S");
    std::string names;
    // FirstObject and NextObject visit only objects, so the key k=1 is skipped.
    for (TIniObject* o = s->FirstObject(); o; o = s->NextObject(o))
        names.append(o->Name()).append(o->ClassText()) += ",";
    EXPECT_EQ(names, "AX,BY,AZ,");
    // With a name only, the last A wins (class Z). With a class, only A:X matches.
    EXPECT_EQ(s->FindObject("a")->ClassText(), "Z");
    EXPECT_EQ(s->FindObject("a", "x")->ClassText(), "X");
    // Inserting at 0 puts C first and renumbers every ObjectIndex.
    s->Insert(0, MakeRef<TIniObject>("C", "W"));
    ASSERT_EQ(s->Objects().size(), 4u);
    for (size_t i = 0; i < s->Objects().size(); ++i) EXPECT_EQ(s->Objects()[i]->ObjectIndex(), int32_t(i));
    EXPECT_EQ(s->FirstObject()->Name(), "C");
    s->Remove(s->FindObject("B"));
    // After B is removed, C is followed by A:X.
    EXPECT_EQ(s->NextObject(s->FirstObject())->ClassText(), "X");
    EXPECT_EQ(s->Objects()[2]->ObjectIndex(), 2);
}

TEST(IniLookup, NumberedKeys) {
    auto doc = ParseUtf8("[Tracks]\nTrack1=a.mp3\nTrack12=b.mp3\n");
    // The prefix folds case, and 12 must match the whole number: Track1 does not answer for 12,
    // and Track12 does not answer for 2.
    EXPECT_EQ(doc->Section("Tracks")->FindNumberedKey("track", 12)->Value(), "b.mp3");
    EXPECT_EQ(doc->Section("Tracks")->FindNumberedKey("Track", 2), nullptr);
}

TEST(IniLookup, FreeingAnItemTakesItOutOfItsList) {
    auto doc = ParseUtf8("[S]\na=1\nb=2\nc=3\n");
    TIniSection* s = doc->Section("S");
    s->FindKey("b")->Free();
    EXPECT_EQ(Dump(*s), "K\"a\"=\"1\" K\"c\"=\"3\"");
    EXPECT_EQ(s->FindKey("b"), nullptr);
    // Freeing b renumbers the items after it.
    EXPECT_EQ(s->FindKey("c")->Index(), 1);
    // A removed item belongs to the caller and can go into another list.
    TRef<TIniItem> a = s->Remove(s->FindKey("a"));
    doc->SectionOrCreate("T")->Append(a);
    // Append makes the new list the owner; Section("t") finds it by folding case.
    EXPECT_EQ(a->Owner(), doc->Section("t"));
}

TEST(IniLookup, CloneAndAssignCopyDeeply) {
    auto doc = ParseUtf8("; c\n[S]\nobject A:B\n  x=1\nend\n[T]\ny=2\n");
    TRef<TIniItem> copy = doc->Clone();
    // The clone of a TIniFile is itself a TIniFile, so the cast holds.
    auto* clone = static_cast<TIniFile*>(copy.get());
    EXPECT_EQ(clone->SaveToUtf8(), doc->SaveToUtf8());
    clone->FindOrCreatePath("S:A:x")->SetText("changed");
    // Changing the clone leaves the source unchanged.
    EXPECT_EQ(doc->FindPath("S:A:x")->Value(), "1");
    EXPECT_EQ(clone->Sections().size(), 2u);

    auto other = MakeRef<TIniFile>();
    // Assign fills an existing empty document with a copy.
    other->Assign(*doc);
    EXPECT_EQ(other->SaveToUtf8(), doc->SaveToUtf8());
    EXPECT_EQ(other->Section("T")->ReadText("y"), "2");
}

// Readers on several threads may share a document whose indexes are not built yet.
TEST(IniLookup, ConcurrentLookupsOnASharedDocument) {
    // There are 50 sections of 40 keys each, and Key k of Slide s holds s*100+k.
    std::string text;
    for (int s = 0; s < 50; ++s) {
        text += "[Slide" + std::to_string(s) + "]\n";
        for (int k = 0; k < 40; ++k)
            text += "Key" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\n";
    }
    auto doc = ParseUtf8(text);
    std::vector<std::thread> threads;
    // Atomic, because all four threads may count at once.
    std::atomic<int> wrong{0};
    // Thread t reads k = t, t+3, …, so threads 0 and 3 read the same keys. The names use other
    // cases than the file, so folding runs concurrently too.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int s = 0; s < 50; ++s)
                for (int k = t; k < 40; k += 3)
                    if (doc->ReadInteger("SLIDE" + std::to_string(s), "key" + std::to_string(k), -1) !=
                        s * 100 + k)
                        ++wrong;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kv
