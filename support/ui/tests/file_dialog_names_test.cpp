// The dialogs' name rules without a window: patterns, the extension rule,
// typed names made into full paths, and folder listings.

#include "support/ui/file_dialog_names.h"
#include "support/ui/tests/file_dialog_qt_env.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace support::ui {
namespace {

using Strings = std::vector<std::string>;

TEST(FileDialogNames, PatternsMatchWithoutRegardToCase) {
    struct Row {
        const char* name;
        const char* pattern;
        bool matches;
    } rows[] = {
        {"SONG.RCD", "*.RCD", true},
        {"song.rcd", "*.RCD", true},
        {"Song.Rcd", "*.rcd", true},
        {"song.rcd.bak", "*.RCD", false},
        {"song.rc", "*.RCD", false},
        {"a.mid", "?.MID", true},
        {"ab.mid", "?.MID", false},
        {"x.mid", "*.*", true},
        {".hidden.rcd", "*.RCD", false},
        {".hidden.rcd", ".*.rcd", true},
        {"tune", "*", true},
        {"a*b", "a*b", true},
        {"abcabd", "*abd", true},
        {"", "*", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MatchesPattern(row.name, row.pattern), row.matches)
            << row.name << " against " << row.pattern;
    }
}

TEST(FileDialogNames, SaveAddsTheKindsExtensionOnlyToAPlainName) {
    struct Row {
        const char* typed;
        const char* pattern;
        const char* saved;
    } rows[] = {
        {"SONG", "*.CMP", "SONG.CMP"}, // capitals keep capitals
        {"song", "*.RCD", "song.rcd"}, // a small-letter name gets small letters
        {"Tune1", "*.MID", "Tune1.mid"},
        {"A.B", "*.CMP", "A.B"},             // a dot in the last four characters
        {"my.song", "*.RCD", "my.song.rcd"}, // "song" holds none: the rule is literal
        {"mix.v2", "*.RCD", "mix.v2"},
        {"SET.B", "*.JKB", "SET.B"},
        {"dir.x/song", "*.JKB", "dir.x/song.jkb"}, // only the last part counts
        {"../SET", "*.JKB", "../SET.JKB"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WithKindExtension(row.typed, row.pattern), row.saved) << row.typed;
    }
}

TEST(FileDialogNames, SaveGivesANameTheCheckedKindsExtension) {
    struct Row {
        const char* typed;
        const char* pattern;
        const char* saved;
    } rows[] = {
        {"reunion.mid", "*.RCD", "reunion.rcd"}, // another kind's extension is replaced
        {"REUNION.MID", "*.RCD", "REUNION.RCD"},
        {"Reunion.Mid", "*.RCD", "Reunion.rcd"},
        {"dir.mid/take.cmp", "*.RCD", "dir.mid/take.rcd"}, // only the last part counts
        {"waltz.rcd", "*.CMP", "waltz.cmp"},
        {"gig.JKB", "*.MID", "gig.mid"},
        {"x.y.mid", "*.CMP", "x.y.cmp"},
        {"song.rcd", "*.RCD", "song.rcd"}, // its own kind's stays
        {"SONG.rcd", "*.RCD", "SONG.rcd"},
        {"song", "*.RCD", "song.rcd"},           // a plain name gets it added
        {"A.B", "*.CMP", "A.B"},                 // an extension of no kind stays as typed
        {"take.midi", "*.RCD", "take.midi.rcd"}, // no kind's: the plain-name rule
        {".mid", "*.RCD", ".mid"},               // a hidden name, not an extension
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NameForKind(row.typed, row.pattern), row.saved) << row.typed;
    }
}

TEST(FileDialogNames, TypedNamesBecomeFullPaths) {
    const std::string home = HomeFolder();
    struct Row {
        const char* typed;
        std::string full;
    } rows[] = {
        {"song.rcd", "/music/now/song.rcd"},
        {"./song.rcd", "/music/now/song.rcd"},
        {"../old//a.rcd", "/music/old/a.rcd"},
        {"/etc/../tmp/", "/tmp"},
        {"~", home},
        {"~/x.rcd", home == "/" ? "/x.rcd" : home + "/x.rcd"},
        {"../../../..", "/"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ResolveName(CleanTypedName(row.typed), "/music/now"), row.full) << row.typed;
    }
    // Names typed the old way, with backslashes and blanks around them.
    EXPECT_EQ(CleanTypedName("  songs\\a.rcd "), "songs/a.rcd");
    EXPECT_TRUE(EndsAsFolder(CleanTypedName("songs\\")));
    EXPECT_EQ(FolderOf("/music/now/a.rcd"), "/music/now");
    EXPECT_EQ(FolderOf("/a.rcd"), "/");
    EXPECT_EQ(LastPart("/music/now/a.rcd"), "a.rcd");
}

TEST(FileDialogNames, KindButtonsFollowTheTypeMask) {
    struct Row {
        platform::WORD mask;
        Strings shown; // button ids shown, in order
    } rows[] = {
        {0x1F, {"210", "211", "212"}},
        {0x3F, {"210", "211", "212", "213"}},
        {0x08, {"211"}},
        {0x01, {"210"}},
        {0x30, {"212", "213"}},
    };
    for (const Row& row : rows) {
        Strings shown;
        for (const KindButton& button : KindButtons()) {
            if (KindButtonShown(button.id, row.mask)) {
                shown.push_back(std::to_string(button.id));
            }
        }
        EXPECT_EQ(shown, row.shown) << "mask " << row.mask;
    }
    EXPECT_EQ(FirstCheckedButton(212, 0x1F), 212);
    EXPECT_EQ(FirstCheckedButton(213, 0x1F), 210); // hidden: the first shown one
    EXPECT_EQ(FirstCheckedButton(210, 0x08), 211);
    EXPECT_EQ(KindPattern(210), "*.MID");
    EXPECT_EQ(KindPattern(213), "*.JKB");
    EXPECT_EQ(KindButtonOfKind(0), 210);
    EXPECT_EQ(KindButtonOfKind(5), 213);
    EXPECT_FALSE(KindOffered(5, 0x1F));
    EXPECT_TRUE(KindOffered(1, 0x01));
}

TEST(FileDialogNames, ListingShowsMatchingFilesAndFoldersOnly) {
    test::TempTree tree;
    tree.write("SONG.RCD", test::TempTree::Kind::Song);
    tree.write("song.rcd", test::TempTree::Kind::Song);
    tree.write("Blues.Rcd", test::TempTree::Kind::Song);
    tree.write("tune.mid", test::TempTree::Kind::Midi);
    tree.write(".hidden.rcd", test::TempTree::Kind::Song);
    tree.makeFolder("old.rcd"); // a folder is never listed as a file
    tree.makeFolder("Archive");
    tree.makeFolder(".cache");

    const FolderListing listing = ListFolder(tree.path(), "*.RCD");
    ASSERT_TRUE(listing.ok);
    EXPECT_EQ(listing.files, (Strings{"Blues.Rcd", "SONG.RCD", "song.rcd"}));
    EXPECT_EQ(listing.folders, (Strings{"[..]", "[Archive]", "[old.rcd]", "[-/-]", "[-~-]"}));

    EXPECT_NE(ListFolder("/", "*").folders.front(), "[..]"); // the root has no parent

    const FolderListing missing = ListFolder(tree.at("nowhere"), "*.RCD");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.dosError, 3); // path not found
    const FolderListing notAFolder = ListFolder(tree.at("tune.mid"), "*.RCD");
    EXPECT_FALSE(notAFolder.ok);
    EXPECT_EQ(notAFolder.dosError, 3);

    // A typed name finds its file in another case when only one file fits.
    EXPECT_EQ(FindWithoutCase(tree.at("BLUES.RCD")), tree.at("Blues.Rcd"));
    EXPECT_EQ(FindWithoutCase(tree.at("song.rcd")), tree.at("song.rcd"));
    EXPECT_EQ(FindWithoutCase(tree.at("Song.Rcd")), tree.at("Song.Rcd")); // two fit
    EXPECT_EQ(FindWithoutCase(tree.at("none.rcd")), tree.at("none.rcd"));

    EXPECT_EQ(EntryFolder("[..]"), "..");
    EXPECT_EQ(EntryFolder("[Archive]"), "Archive");
    EXPECT_EQ(EntryFolder("[-/-]"), "/");
    EXPECT_EQ(EntryFolder("[-~-]"), "~");
    EXPECT_EQ(EntryFolder("plain"), "");
}

} // namespace
} // namespace support::ui
