// The MIDI mapper editor over a mapper file in a temporary folder: what it
// reads, what it writes, and the close message EDITMIDIMAPPER's caller waits
// for.

#include "platform/midi_mapper.h"
#include "support/ui/k3_controls.h"
#include "support/ui/mapper_editor.h"
#include "support/ui/mapper_file.h"
#include "support/ui/small_dialog_rules.h"
#include "support/ui/tests/small_dialogs_qt_env.h"

#include <QComboBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace support::ui {
namespace {

namespace fs = std::filesystem;
namespace mm = platform::mm;
using test::RecordingWindow;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps "\n" as written, so the files read by the editor are byte for byte what each
// test wrote.
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// K3.INI and mapper.ini in a folder of their own; the profile is found there.
class MapperEditorTest : public ::testing::Test {
protected:
    // Module state left by earlier tests is reset first. The folder name joins the process id and
    // test name, so runs and tests never share files. SONAVEL_INI points at K3.INI here, and the
    // editor is expected to read mapper.ini beside it. XDG_CONFIG_HOME is where a new mapper file
    // goes when none exists.
    void SetUp() override {
        ResetK3DllForTests();
        ResetMapperLaunchForTests();
        folder = fs::temp_directory_path() /
                 ("sonavel-mapper-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        writeFile(folder / "K3.INI", "[Sonavel]\nMIDIDLL=K3_MULTI.DLL\n");
        ::setenv("SONAVEL_INI", (folder / "K3.INI").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        mapperFile = folder / "mapper.ini";
    }
    void TearDown() override {
        ResetMapperLaunchForTests();
        std::error_code ec;
        // The error_code form keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(folder, ec);
    }

    // Closes the editor with button `id` and delivers the posted messages.
    static void pressAndDeliver(MapperEditor* editor, int id) {
        QTest::mouseClick(editor->findChild<K3Button*>(QString::number(id)), Qt::LeftButton);
        platform::PumpMessages();
    }

    fs::path folder;
    fs::path mapperFile;
};

// File channels are one-based and the table is zero-based. "2 = 0, 5" becomes routes[1] = {0, 4},
// and "16 = none" becomes routes[15] with the not-played device and channel 15. The combo box ids
// are base plus the one-based channel, so kMapperDeviceBase + 3 edits routes[2].
TEST_F(MapperEditorTest, ReadsTheFileWritesTheEditsAndReportsItsClose) {
    writeFile(mapperFile, "[Channels]\n2 = 0, 5\n16 = none\n");
    RecordingWindow program;
    ASSERT_EQ(EDITMIDIMAPPER(program.handle), 0);
    MapperEditor* editor = OpenMapperEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->path(), mapperFile.string());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->status().isEmpty());

    mm::MapperTable expected;
    expected.routes[1] = {0, 4};
    expected.routes[15] = {mm::kChannelNotPlayed, 15};
    EXPECT_EQ(FormatMapperTable(editor->table()), FormatMapperTable(expected));

    // Channel 3 is not played any more, channel 10 plays as channel 1.
    auto* device3 = editor->findChild<QComboBox*>(QString::number(kMapperDeviceBase + 3));
    device3->setCurrentIndex(device3->findData(mm::kChannelNotPlayed));
    editor->findChild<QComboBox*>(QString::number(kMapperChannelBase + 10))->setCurrentIndex(0);
    expected.routes[2].device = mm::kChannelNotPlayed;
    expected.routes[9].channel = 0;

    pressAndDeliver(editor, 1);
    mm::MapperTable written;
    ASSERT_EQ(mm::LoadMapperTable(&written), platform::MMSYSERR_NOERROR);
    EXPECT_EQ(FormatMapperTable(written), FormatMapperTable(expected));
    ASSERT_EQ(program.values(kMapperClosedMessage).size(), 1u) << "the caller hears the close";

    // The caller's second call cleans up; a new first call opens a new editor.
    EXPECT_EQ(EDITMIDIMAPPER(program.handle), 0);
    QApplication::processEvents();
    EXPECT_EQ(EDITMIDIMAPPER(program.handle), 0);
    ASSERT_NE(OpenMapperEditor(), nullptr);
    EXPECT_EQ(FormatMapperTable(OpenMapperEditor()->table()), FormatMapperTable(expected));
}

// An unparsable file opens the default table with a status message. Button 2 closes without
// writing, so the file keeps its exact bytes, and the close is still reported.
TEST_F(MapperEditorTest, UnreadableFileOpensTheDefaultTableAndCancelKeepsTheFile) {
    const std::string garbage = "[Drivers]\nthis is not a mapper\n";
    writeFile(mapperFile, garbage);
    RecordingWindow program;
    ASSERT_EQ(EDITMIDIMAPPER(program.handle), 0);
    MapperEditor* editor = OpenMapperEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->status().isEmpty());
    EXPECT_EQ(FormatMapperTable(editor->table()), FormatMapperTable(mm::MapperTable()));
    pressAndDeliver(editor, 2);
    EXPECT_EQ(readFile(mapperFile), garbage);
    EXPECT_EQ(program.values(kMapperClosedMessage).size(), 1u);
    EXPECT_EQ(EDITMIDIMAPPER(program.handle), 0);
}

// With no mapper.ini beside K3.INI, pressing 1 writes the default table under XDG_CONFIG_HOME in
// config/sonavel, in a form that parses back without error.
TEST_F(MapperEditorTest, WithoutAFileTheEditorWritesWhereTheMapperLooks) {
    RecordingWindow program;
    ASSERT_EQ(EDITMIDIMAPPER(program.handle), 0);
    MapperEditor* editor = OpenMapperEditor();
    ASSERT_NE(editor, nullptr);
    pressAndDeliver(editor, 1);
    EXPECT_EQ(EDITMIDIMAPPER(program.handle), 0);
    const fs::path made = folder / "config" / "sonavel" / "mapper.ini";
    EXPECT_EQ(readFile(made), FormatMapperTable(mm::MapperTable()));
    mm::MapperTable parsed;
    EXPECT_EQ(mm::ParseMapperTable(readFile(made), &parsed), platform::MMSYSERR_NOERROR);
}

} // namespace
} // namespace support::ui
