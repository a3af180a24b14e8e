// The desktop's habits in the program: the Ctrl keys of the file and clipboard
// commands beside the old accelerators, the window title's file name and
// change mark, and the File menu's recent files kept in K3.INI.

#include "platform/profile.h"
#include "sequencer/program/recent_files.h"
#include "sequencer/program/tests/program_rig_test.h"
#include "sequencer/program/window_title.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace sequencer::test {
namespace {

const std::string kPrefix = "Sonavel Plus Reelcord 3.0 - ";

TEST(DesktopKeys, EveryKeyOfTheTableSendsOneCommandAndTheOldKeysKeepTheirs) {
    std::set<std::tuple<std::string_view, bool, bool>> seen;
    for (const Accelerator& a : MenuModel::accelerators()) {
        EXPECT_TRUE(seen.insert({a.key, a.shift, a.ctrl}).second)
            << a.key << " shift " << a.shift << " ctrl " << a.ctrl << " is taken twice";
    }
    const struct {
        std::string_view key;
        bool shift, ctrl;
        int command;
    } cases[] = {
        {"O", false, true, cmd::kOpen},
        {"S", false, true, cmd::kSave},
        {"S", true, true, cmd::kSaveAs},
        {"N", false, true, cmd::kNew},
        {"Q", false, true, cmd::kExit},
        {"X", false, true, cmd::kCut},
        {"C", false, true, cmd::kCopy},
        {"V", false, true, cmd::kPaste},
        // The keys that were there before stay as they were.
        {"S", false, false, cmd::kStop},
        {"Del", true, false, cmd::kCut},
        {"Ins", false, true, cmd::kCopy},
        {"Ins", true, false, cmd::kPaste},
        {"G", false, true, cmd::kGoto},
        {"Q", false, false, 0},
        {"O", false, false, 0},
        {"C", false, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuModel::CommandForKey(c.key, c.shift, c.ctrl), c.command)
            << c.key << " shift " << c.shift << " ctrl " << c.ctrl;
    }
}

TEST(DesktopTitle, ShowsTheFileNameAndAMarkWhileChanged) {
    const struct {
        std::string_view path;
        bool changed;
        std::string expected;
    } cases[] = {
        {"", false, kPrefix + "unnamed.rcd"},
        {"", true, kPrefix + "unnamed.rcd*"},
        {"/home/ann/songs/minuet.mid", false, kPrefix + "minuet.mid"},
        {"/home/ann/songs/SONG.RCD", true, kPrefix + "SONG.RCD*"},
        {"C:\\SONGS\\OLD.RCD", false, kPrefix + "OLD.RCD"},
        {"bare.rcd", false, kPrefix + "bare.rcd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowTitle(c.path, c.changed), c.expected) << c.path;
    }
}

class RecentFilesTest : public ProgramTest {
protected:
    std::string Ini() const { return (rig->scratch() / "K3.INI").string(); }
    std::string IniValue(const std::string& key) const {
        return platform::GetPrivateProfileString(kRecentFilesSection, key, "<none>", Ini());
    }
    // A small readable song file (a new song saved) at `name` in the scratch folder.
    std::string MakeSong(const std::string& name) {
        const std::string path = Path(name);
        files.then(support::kKindSong, path);
        program->Command(cmd::kSaveAs);
        return path;
    }
};

TEST_F(RecentFilesTest, TheTitleFollowsTheFileAndItsChanges) {
    EXPECT_EQ(program->WindowTitle(), kPrefix + "unnamed.rcd");
    program->Command(cmd::kMute);
    EXPECT_EQ(program->WindowTitle(), kPrefix + "unnamed.rcd*");
    const std::string path = MakeSong("first.rcd");
    EXPECT_EQ(program->WindowTitle(), kPrefix + "first.rcd");
    // The old full title stays the song's own.
    EXPECT_EQ(program->title(), kPrefix + path);
    program->Command(cmd::kLoop);
    EXPECT_EQ(program->WindowTitle(), kPrefix + "first.rcd*");
    program->Command(cmd::kSave);
    EXPECT_EQ(program->WindowTitle(), kPrefix + "first.rcd");
}

TEST_F(RecentFilesTest, OpenedAndSavedFilesGoOnTopOnceAndTheListKeepsEight) {
    std::vector<std::string> saved;
    for (int i = 0; i < 10; ++i) {
        saved.push_back(MakeSong("song" + std::to_string(i) + ".rcd"));
    }
    ASSERT_EQ(program->recentFiles().size(), kRecentFilesKept);
    EXPECT_EQ(program->recentFiles().front(), saved[9]);
    EXPECT_EQ(program->recentFiles().back(), saved[2]);
    // Opening a listed file moves it to the top without a second entry.
    files.then(support::kKindSong, saved[5]);
    program->Command(cmd::kOpen);
    ASSERT_EQ(program->recentFiles().size(), kRecentFilesKept);
    EXPECT_EQ(program->recentFiles()[0], saved[5]);
    EXPECT_EQ(program->recentFiles()[1], saved[9]);
    // The menu shows the names, numbered, and hides nothing filled.
    EXPECT_EQ(program->menu().text(cmd::kRecentFile1), "&1 song5.rcd");
    EXPECT_EQ(program->menu().text(cmd::kRecentFile1 + 7), "&8 song2.rcd");
    EXPECT_TRUE(program->menu().present(cmd::kRecentFile1 + 7));
    // K3.INI holds the list in a section of its own, [Sonavel] untouched.
    EXPECT_EQ(IniValue("File1"), saved[5]);
    EXPECT_EQ(IniValue("File8"), saved[2]);
    EXPECT_EQ(IniValue("File9"), "<none>");
    EXPECT_EQ(platform::GetPrivateProfileString("Sonavel", "MIDIDLL", "", Ini()), "K3_MULTI.DLL");
}

TEST_F(RecentFilesTest, ARecentItemOpensItsFileAndANewProgramReadsTheList) {
    const std::string a = MakeSong("a.rcd");
    const std::string b = MakeSong("b.rcd");
    EXPECT_FALSE(program->menu().present(cmd::kRecentFile1 + 2)) << "only two files";
    program->Command(cmd::kRecentFile1 + 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(program->songCommands().path(), a);
    EXPECT_EQ(program->recentFiles(), (std::vector<std::string>{a, b}));

    // A changed song is asked about first (message 8); Cancel keeps it.
    program->Command(cmd::kMute);
    boxes.answer(support::IDCANCEL);
    program->Command(cmd::kRecentFile1 + 1);
    EXPECT_TRUE(Showed(boxes, msg::kSaveChanges));
    EXPECT_EQ(program->songCommands().path(), a);
    EXPECT_EQ(song().tracks[0].mute(), 1);

    program.reset();
    ProgramPorts ports;
    program = std::make_unique<SequencerProgram>(host.withFiles(files), ports);
    ASSERT_EQ(program->Start(), 0);
    EXPECT_EQ(program->recentFiles(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(program->menu().text(cmd::kRecentFile1 + 1), "&2 b.rcd");
}

TEST_F(RecentFilesTest, AFileThatIsGoneIsReportedAndLeavesTheList) {
    const std::string a = MakeSong("a.rcd");
    const std::string b = MakeSong("b.rcd");
    std::filesystem::remove(a);
    boxes.shown.clear();
    program->Command(cmd::kRecentFile1 + 1);
    EXPECT_TRUE(Showed(boxes, msg::kFileError));
    EXPECT_EQ(program->recentFiles(), std::vector<std::string>{b});
    EXPECT_EQ(IniValue("File1"), b);
    EXPECT_EQ(IniValue("File2"), "<none>");
    EXPECT_EQ(program->songCommands().path(), b) << "the song stays";
}

TEST_F(RecentFilesTest, TheRecentItemsAreGrayedWhileTheSongRuns) {
    MakeSong("a.rcd");
    program->Command(cmd::kPlay);
    ASSERT_TRUE(program->running());
    EXPECT_TRUE(program->menu().grayed(cmd::kRecentFile1));
    program->Command(cmd::kStop);
    EXPECT_FALSE(program->menu().grayed(cmd::kRecentFile1));
}

TEST(RecentFilesProfile, GapsAndRepeatsOfAHandEditedListAreSkipped) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("sonavel-recent-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "K3.INI").string();
    {
        std::ofstream out(ini);
        out << "[Sonavel]\nMIDIDLL=K3_MULTI.DLL\n[Reelcord Recent Files]\n"
               "File1=/s/one.rcd\nFile3=/s/two.rcd\nFile4=/s/one.rcd\nFile8=/s/three.mid\n";
    }
    RecentFiles recent(ini);
    recent.Load();
    EXPECT_EQ(recent.paths(),
              (std::vector<std::string>{"/s/one.rcd", "/s/two.rcd", "/s/three.mid"}));
    // Written back, the list is packed from File1 on and the old keys go.
    ASSERT_TRUE(recent.Add("/s/two.rcd"));
    EXPECT_EQ(platform::GetPrivateProfileString(kRecentFilesSection, "File1", "", ini),
              "/s/two.rcd");
    EXPECT_EQ(platform::GetPrivateProfileString(kRecentFilesSection, "File3", "", ini),
              "/s/three.mid");
    EXPECT_EQ(platform::GetPrivateProfileString(kRecentFilesSection, "File4", "-", ini), "-");
    EXPECT_EQ(platform::GetPrivateProfileString(kRecentFilesSection, "File8", "-", ini), "-");
    EXPECT_EQ(platform::GetPrivateProfileString("Sonavel", "MIDIDLL", "", ini), "K3_MULTI.DLL");
    // A profile that cannot be written is reported to the caller.
    RecentFiles nowhere((dir / "missing" / "K3.INI").string());
    EXPECT_FALSE(nowhere.Add("/s/one.rcd"));
    EXPECT_EQ(nowhere.paths(), std::vector<std::string>{"/s/one.rcd"});
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace sequencer::test
