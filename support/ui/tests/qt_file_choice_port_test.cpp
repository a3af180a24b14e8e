// The dialogs behind the host's file-choice port, as the sequencer and the
// notation program ask for them: the modal dialog is driven as a user would,
// and the chosen kind, path and kind button come back through the port.

#include "platform/messages.h"
#include "support/scripted_message_port.h"
#include "support/ui/file_dialog.h"
#include "support/ui/qt_file_choice_port.h"
#include "support/ui/tests/file_dialog_qt_env.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace support::ui {
namespace {

using Kind = test::TempTree::Kind;

// The kind buttons the programs start on (210 MIDI, 211 score, 212 song).
constexpr int kFirstKindButton = 210;

// Types `name` into the dialog that comes up and presses its Open or Save
// button, or Cancel when `name` is null.
void answerDialog(const char* name) {
    test::whenModalIsUp([name](QWidget* modal) {
        auto* dialog = qobject_cast<FileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        if (name == nullptr) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QString::number(kFileNameFieldId))
            ->setText(QString::fromUtf8(name));
        dialog->pressAccept();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open for " << name;
            dialog->reject();
        }
    });
}

class FileDialogPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("blues.rcd", Kind::Song);
        tree.write("waltz.CMP", Kind::Score);
        tree.write("tune.mid", Kind::Midi, 0);
        SetFileDialogFolder(tree.path());
        owner = platform::CreateWindowHandle({0, "SV30REEL", "Sonavel Plus Reelcord", {}});
    }
    void TearDown() override { platform::DestroyWindowHandle(owner); }

    test::TempTree tree;
    platform::HWND owner = 0;
    ScriptedMessagePort boxes;
};

TEST_F(FileDialogPortsTest, SequencerPortHandsBackTheChosenFile) {
    QtFileChoicePort port;
    int lastButton = kFirstKindButton + 2;

    answerDialog("tune.mid");
    auto opened = port.chooseFileToOpen(owner, 0x1F, lastButton);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->kind, 0);
    EXPECT_EQ(opened->path, tree.at("tune.mid"));
    EXPECT_EQ(lastButton, 210);

    // Save As starts from the current file; replacing it is confirmed.
    lastButton = 212;
    boxes.answer(IDYES);
    answerDialog("blues");
    auto saved = port.chooseFileToSave(owner, 0x18, lastButton, tree.at("blues.rcd"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->kind, 4);
    EXPECT_EQ(saved->path, tree.at("blues.rcd"));
    ASSERT_EQ(boxes.shown.size(), 1u);

    answerDialog(nullptr);
    lastButton = 212;
    EXPECT_FALSE(port.chooseFileToOpen(owner, 0x1F, lastButton).has_value());
    EXPECT_EQ(lastButton, 212); // Cancel leaves the caller's button alone
    answerDialog(nullptr);
    EXPECT_FALSE(port.chooseFileToSave(owner, 0x18, lastButton, "").has_value());
}

TEST_F(FileDialogPortsTest, NotationPortHandsBackTheChosenFile) {
    QtFileChoicePort port;
    int lastButton = 211;

    answerDialog("waltz.cmp"); // found as it is written on disk
    std::optional<FileChoice> chosen = port.chooseFileToOpen(owner, 0x1F, lastButton);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->kind, 3);
    EXPECT_EQ(chosen->path, tree.at("waltz.CMP"));

    answerDialog("blues.rcd");
    chosen = port.chooseFileToOpen(owner, 0x1F, lastButton);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->kind, 4);
    EXPECT_EQ(lastButton, 212);

    lastButton = 211;
    answerDialog("NEWSCORE");
    chosen = port.chooseFileToSave(owner, 0x08, lastButton, "");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->kind, 3);
    EXPECT_EQ(chosen->path, tree.at("NEWSCORE.CMP"));
    EXPECT_EQ(lastButton, 211);

    answerDialog(nullptr);
    chosen = port.chooseFileToOpen(owner, 0x1F, lastButton);
    EXPECT_FALSE(chosen.has_value());
}

TEST_F(FileDialogPortsTest, SaveAsGivesASongOrScoreItsOwnKindsName) {
    // A song or score read from another kind's file is offered, and saved,
    // under its own kind's extension: the file it came from is never replaced.
    tree.write("TUNE2.MID", Kind::Midi, 1);
    struct Row {
        const char* current; // the file the program read
        int mask;
        int button;
        const char* typed;   // null: Save pressed on the name as offered
        const char* offered; // the name field when the dialog comes up
        const char* saved;
        bool asksToReplace;
    } rows[] = {
        {"tune.mid", 0x18, 212, nullptr, "tune.rcd", "tune.rcd", false},
        {"TUNE2.MID", 0x18, 212, nullptr, "TUNE2.RCD", "TUNE2.RCD", false},
        {"waltz.CMP", 0x18, 212, nullptr, "waltz.rcd", "waltz.rcd", false},
        {"tune.mid", 0x08, 211, nullptr, "tune.cmp", "tune.cmp", false}, // the notation program
        {"tune.mid", 0x18, 212, "tune.mid", "tune.rcd", "tune.rcd", false},
        {"tune.mid", 0x18, 212, "Blues.JKB", "tune.rcd", "Blues.rcd", false},
        {"tune.mid", 0x18, 212, "blues.mid", "tune.rcd", "blues.rcd", true},
        {"blues.rcd", 0x18, 212, nullptr, "blues.rcd", "blues.rcd", true},
    };
    QtFileChoicePort port;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.current) + " " + (row.typed ? row.typed : "(as offered)"));
        boxes.shown.clear();
        boxes.answer(IDYES);
        std::string offered;
        test::whenModalIsUp([&](QWidget* modal) {
            auto* dialog = qobject_cast<FileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* field = dialog->findChild<QLineEdit*>(QString::number(kFileNameFieldId));
            offered = field->text().toStdString();
            if (row.typed != nullptr) {
                field->setText(QString::fromUtf8(row.typed));
            }
            dialog->pressAccept();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        int lastButton = row.button;
        const auto saved = port.chooseFileToSave(owner, row.mask, lastButton, tree.at(row.current));
        EXPECT_EQ(offered, row.offered);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->path, tree.at(row.saved));
        EXPECT_EQ(saved->kind, row.button == 212 ? 4 : 3);
        ASSERT_EQ(boxes.shown.size(), row.asksToReplace ? 1u : 0u);
        if (row.asksToReplace) {
            EXPECT_EQ(boxes.shown[0].text, tree.at(row.saved) + " Already Exists, Replace it?");
        }
    }
}

} // namespace
} // namespace support::ui
