// The open and save dialogs as real widgets on the offscreen platform, over a
// temporary folder, with message boxes answered by a script.

#include "platform/files.h"
#include "platform/messages.h"
#include "support/scripted_message_port.h"
#include "support/ui/file_dialog.h"
#include "support/ui/tests/file_dialog_qt_env.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace support::ui {
namespace {

using Kind = test::TempTree::Kind;
using Strings = std::vector<std::string>;

// Expected body of the refusal box. It is compared verbatim, so any change to the dialog's wording
// has to be made here too.
constexpr const char* kNotSupported = "This Type of File Not Yet Supported.";

// A program window that owns the dialogs and keeps the messages it is sent.
class OwnerWindow {
public:
    // The window procedure only records each message number and answers 0. The Help test reads
    // `received` to see the request reach this owner, and the refusal test expects the box to
    // carry the caption given here.
    OwnerWindow() {
        handle = platform::CreateWindowHandle(
            {0, "SV30REEL", "Sonavel Plus Reelcord",
             [this](platform::HWND, platform::UINT message, platform::WPARAM, platform::LPARAM) {
                 received.push_back(message);
                 return platform::LRESULT{0};
             }});
    }
    // Each test builds a new fixture, so each handle is released here. Copying is deleted so that
    // two objects never destroy the same handle.
    ~OwnerWindow() { platform::DestroyWindowHandle(handle); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    platform::HWND handle = 0;
    std::vector<platform::UINT> received;
};

// Members are built in declaration order: tree, owner, then boxes. While boxes exists, message
// boxes go to its script, so no test blocks on a real box.
class FileDialogTest : public ::testing::Test {
protected:
    // The names cover mixed case: SONG.RCD and song.rcd differ only in case, and extensions appear
    // in upper and lower case. This lets the listing, sorting and matching be checked against
    // case. The Archive subfolder gives the directory list its "[Archive]" row and the folder test
    // a file to open inside it.
    void SetUp() override {
        tree.write("SONG.RCD", Kind::Song);
        tree.write("song.rcd", Kind::Song);
        tree.write("Tune.MID", Kind::Midi);
        tree.write("four.mid", Kind::Midi, 2); // format 2: not played
        tree.write("waltz.cmp", Kind::Score);
        tree.write("gig.jkb", Kind::Playlist);
        tree.write("notes.txt", Kind::Text);
        tree.write("README.TXT", Kind::Text);
        tree.makeFolder("Archive");
        tree.write("Archive/old.rcd", Kind::Song);
        // Every dialog made afterwards starts in this folder. The folder test checks that a dialog
        // which ends elsewhere moves it.
        SetFileDialogFolder(tree.path());
    }

    // The dialog is shown before it is returned because the tests rely on isVisible, both for kind
    // buttons hidden by the mask and in stillOpen. An empty `current` means no file to start from.
    std::unique_ptr<FileDialog> make(FileDialogMode mode, platform::WORD mask, int lastButton,
                                     const std::string& current = {}) {
        auto dialog = std::make_unique<FileDialog>(mode, owner.handle, mask, lastButton, current);
        dialog->show();
        return dialog;
    }

    // Controls are found by object names that are their numeric ids. A null result means the
    // dialog has no such control, as with the Save button of an Open dialog.
    static QLineEdit* field(FileDialog& d) {
        return d.findChild<QLineEdit*>(QString::number(kFileNameFieldId));
    }
    static QListWidget* list(FileDialog& d, int id) {
        return d.findChild<QListWidget*>(QString::number(id));
    }
    static K3Button* button(FileDialog& d, int id) {
        return d.findChild<K3Button*>(QString::number(id));
    }
    static QRadioButton* kind(FileDialog& d, int id) {
        return d.findChild<QRadioButton*>(QString::number(id));
    }
    // This only sets the text and presses nothing. The dialog acts on the name only when
    // pressAccept or a click follows, though Save's enabled state follows the text at once.
    static void type(FileDialog& d, const char* name) {
        field(d)->setText(QString::fromUtf8(name));
    }
    // Making the row current stands in for a single click, which the dialog is expected to answer
    // by copying the name into the field. The ASSERT fails when zero rows or several rows carry
    // the text, and it returns only from this helper.
    static void rowClicked(QListWidget* l, const char* text) {
        const auto found = l->findItems(QString::fromUtf8(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        l->setCurrentItem(found.front());
    }
    // The mouse is aimed at the centre of the row's visible rectangle. A plain click comes first,
    // so the row is selected before the double click arrives.
    static void rowDoubleClicked(QListWidget* l, const char* text) {
        const auto found = l->findItems(QString::fromUtf8(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        const QRect where = l->visualItemRect(found.front());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, where.center());
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, where.center());
    }
    // Picks the name from the Files list when it is listed there, else types it.
    static void rowClickedOrType(FileDialog& d, const char* name) {
        // A name with no row, such as notes.txt while the pattern is *.RCD, falls through to being
        // typed.
        QListWidget* files = list(d, kFilesListId);
        const auto found = files->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        if (found.size() == 1) {
            files->setCurrentItem(found.front());
        } else {
            type(d, name);
        }
    }
    // True while the dialog is up: neither a choice nor Cancel has ended it.
    static bool stillOpen(FileDialog& d) { return d.isVisible() && d.chosenKind() == -1; }

    test::TempTree tree;
    OwnerWindow owner;
    ScriptedMessagePort boxes;
};

// The third row shows the fallback. Mask 0x1F hides button 213, so a last button of 213 gives way
// to 210. Likewise, mask 0x08 shows only 211, which is checked instead of 212. The expected order
// "four.mid" before "Tune.MID" means the listing sorts without regard to case.
TEST_F(FileDialogTest, ShowsTheKindButtonsOfTheMaskAndTheCheckedKindsFiles) {
    struct Row {
        platform::WORD mask;
        int last;
        Strings shown;
        int checked;
        const char* pattern;
        Strings files;
    } rows[] = {
        {0x1F, 212, {"210", "211", "212"}, 212, "*.RCD", {"SONG.RCD", "song.rcd"}},
        {0x3F, 213, {"210", "211", "212", "213"}, 213, "*.JKB", {"gig.jkb"}},
        {0x1F, 213, {"210", "211", "212"}, 210, "*.MID", {"four.mid", "Tune.MID"}},
        {0x08, 212, {"211"}, 211, "*.CMP", {"waltz.cmp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        auto d = make(FileDialogMode::Open, row.mask, row.last);
        ASSERT_TRUE(d->listed());
        Strings shown;
        for (int id = 210; id <= 213; ++id) {
            if (kind(*d, id)->isVisible()) {
                shown.push_back(std::to_string(id));
            }
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_TRUE(kind(*d, row.checked)->isChecked());
        EXPECT_EQ(field(*d)->text().toStdString(), row.pattern);
        EXPECT_EQ(test::rows(d.get(), kFilesListId), row.files);
        EXPECT_EQ(test::rows(d.get(), kDirectoriesListId),
                  (Strings{"[..]", "[Archive]", "[-/-]", "[-~-]"}));
        // The label is expected to hold exactly the string the fixture passed to
        // SetFileDialogFolder.
        EXPECT_EQ(d->findChild<QLabel*>(QString::number(kDirectoryTextId))->text().toStdString(),
                  tree.path());
    }
}

// Each mode has exactly one accept button. The other one's id finds nothing.
TEST_F(FileDialogTest, OpenAndSaveDialogsCarryTheirOwnCaptionsAndButtons) {
    auto open = make(FileDialogMode::Open, 0x1F, 212);
    EXPECT_EQ(open->windowTitle(), "Choose a File to Open");
    EXPECT_EQ(button(*open, kOpenButtonId)->text(), "&Open");
    EXPECT_EQ(button(*open, kSaveButtonId), nullptr);
    EXPECT_EQ(button(*open, kCancelButtonId)->text(), "&Cancel");
    EXPECT_EQ(button(*open, kHelpButtonId)->text(), "&Help");

    auto save = make(FileDialogMode::Save, 0x3F, 212);
    EXPECT_EQ(save->windowTitle(), "Save As");
    EXPECT_EQ(button(*save, kOpenButtonId), nullptr);
    K3Button* saveButton = button(*save, kSaveButtonId);
    ASSERT_NE(saveButton, nullptr);
    EXPECT_EQ(saveButton->text(), "&Save");
    // Save is enabled only while the name field holds something.
    EXPECT_TRUE(saveButton->isEnabled());
    // Spaces alone count as empty, so two of them disable Save.
    type(*save, "  ");
    EXPECT_FALSE(saveButton->isEnabled());
    type(*save, "x");
    EXPECT_TRUE(saveButton->isEnabled());
    // The playlist button lists "*.JKB" files.
    kind(*save, 213)->click();
    EXPECT_EQ(field(*save)->text(), "*.JKB");
    EXPECT_EQ(test::rows(save.get(), kFilesListId), (Strings{"gig.jkb"}));
}

// Clicking a kind button replaces the field with that kind's pattern and relists the files.
TEST_F(FileDialogTest, KindButtonsAndTypedPatternsRelistTheFiles) {
    auto d = make(FileDialogMode::Open, 0x1F, 212);
    kind(*d, 210)->click();
    EXPECT_EQ(field(*d)->text(), "*.MID");
    EXPECT_EQ(test::rows(d.get(), kFilesListId), (Strings{"four.mid", "Tune.MID"}));

    // A typed pattern lists what it matches, in any case.
    type(*d, "*.txt");
    // Accepting a pattern relists the files instead of ending the dialog, and no box appears.
    d->pressAccept();
    EXPECT_TRUE(stillOpen(*d));
    EXPECT_EQ(test::rows(d.get(), kFilesListId), (Strings{"notes.txt", "README.TXT"}));
    EXPECT_TRUE(boxes.shown.empty());
}

// The three refusals come from three causes: notes.txt is no known kind, four.mid has format 2,
// and gig.jkb is a playlist outside the mask. The button column shows the dialog checking the
// opened file's own kind; Tune.MID, opened from a dialog started on 212, reports 210.
TEST_F(FileDialogTest, OpenGivesBackOnlyRecognisedFilesOfTheOfferedKinds) {
    struct Row {
        const char* name;
        int kind; // -1: refused with message 7, the dialog stays
        int button;
    } rows[] = {
        {"song.rcd", 4, 212}, {"SONG.RCD", 4, 212}, {"Tune.MID", 1, 210}, {"waltz.cmp", 3, 211},
        {"notes.txt", -1, 0}, {"four.mid", -1, 0},  {"gig.jkb", -1, 0}, // a playlist, while the
                                                                        // mask lacks 0x20
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // boxes outlives each row's dialog, so it is cleared to count only this row's box.
        boxes.shown.clear();
        auto d = make(FileDialogMode::Open, 0x1F, 212);
        rowClickedOrType(*d, row.name);
        d->pressAccept();
        if (row.kind < 0) {
            EXPECT_TRUE(stillOpen(*d));
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, kNotSupported);
            EXPECT_EQ(boxes.shown[0].heading, "File Error # 700 !");
            // The box belongs to the dialog and takes the program's caption.
            EXPECT_EQ(boxes.shown[0].owner, d->handle());
            EXPECT_EQ(boxes.shown[0].caption, "Sonavel Plus Reelcord");
        } else {
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(d->chosenKind(), row.kind);
            EXPECT_EQ(d->chosenPath(), tree.at(row.name));
            EXPECT_EQ(d->checkedKindButton(), row.button);
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
    // With the playlist kind offered, the same playlist opens.
    auto player = make(FileDialogMode::Open, 0x3F, 213);
    type(*player, "gig.jkb");
    player->pressAccept();
    EXPECT_EQ(player->chosenKind(), 5);
}

// Besides the box, the field falls back to the checked kind's plain pattern.
TEST_F(FileDialogTest, AMissingNameGivesMessage6AndThePlainPattern) {
    auto d = make(FileDialogMode::Open, 0x1F, 212);
    type(*d, "nothing-here.rcd");
    d->pressAccept();
    EXPECT_TRUE(stillOpen(*d));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].heading, "File Error # 2 !");
    EXPECT_EQ(boxes.shown[0].text, "Not a Valid File Name.");
    EXPECT_EQ(field(*d)->text(), "*.RCD");

    // A folder that is not there: path not found, and the lists stay.
    type(*d, "nowhere/*.RCD");
    d->pressAccept();
    // boxes is not cleared between the two attempts, so the second box is at index 1.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].heading, "File Error # 3 !");
    EXPECT_EQ(d->folder(), tree.path());
    EXPECT_EQ(field(*d)->text(), "*.RCD");
}

TEST_F(FileDialogTest, TheListsCopyNamesAndWalkFolders) {
    auto d = make(FileDialogMode::Open, 0x1F, 212);
    QListWidget* files = list(*d, kFilesListId);
    QListWidget* folders = list(*d, kDirectoriesListId);

    rowClicked(files, "song.rcd");
    EXPECT_EQ(field(*d)->text(), "song.rcd");
    rowClicked(folders, "[Archive]");
    EXPECT_EQ(field(*d)->text(), "Archive/*.RCD");
    rowClicked(folders, "[-/-]");
    EXPECT_EQ(field(*d)->text(), "/*.RCD");

    rowDoubleClicked(folders, "[Archive]");
    EXPECT_EQ(d->folder(), tree.at("Archive"));
    EXPECT_EQ(d->findChild<QLabel*>(QString::number(kDirectoryTextId))->text().toStdString(),
              tree.at("Archive"));
    EXPECT_EQ(test::rows(d.get(), kFilesListId), (Strings{"old.rcd"}));
    EXPECT_EQ(field(*d)->text(), "*.RCD");
    // A name ending in "/" (or "\") lists that folder with the kind's pattern.
    type(*d, "..\\");
    d->pressAccept();
    EXPECT_EQ(d->folder(), tree.path());
    // So does a folder's plain name.
    type(*d, "Archive");
    d->pressAccept();
    EXPECT_EQ(d->folder(), tree.at("Archive"));

    // A double click on a file opens it.
    rowDoubleClicked(files, "old.rcd");
    EXPECT_EQ(d->chosenKind(), 4);
    EXPECT_EQ(d->chosenPath(), tree.at("Archive/old.rcd"));
    // The next dialog starts in the folder this one ended in.
    EXPECT_EQ(FileDialogFolder(), tree.at("Archive"));
}

// The checked kind's extension is added only when the typed name has none, so "A.B" is kept as
// typed. The rows expect an upper-case extension after an all-upper name ("SONG" becomes
// "SONG.CMP") and a lower-case one otherwise ("Export" becomes "Export.mid").
TEST_F(FileDialogTest, SaveAddsTheExtensionAndTestsTheName) {
    struct Row {
        int button;
        const char* typed;
        const char* saved;
        int kind;
    } rows[] = {
        {211, "SONG", "SONG.CMP", 3},     {212, "take2", "take2.rcd", 4}, {211, "A.B", "A.B", 3},
        {210, "Export", "Export.mid", 1}, {213, "tour", "tour.jkb", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        auto d = make(FileDialogMode::Save, 0x3F, row.button);
        type(*d, row.typed);
        d->pressAccept();
        EXPECT_EQ(field(*d)->text().toStdString(), row.saved);
        EXPECT_EQ(d->chosenKind(), row.kind);
        EXPECT_EQ(d->chosenPath(), tree.at(row.saved));
        EXPECT_EQ(d->checkedKindButton(), row.button);
        // The name was tried by creating the file; nothing is left of it.
        EXPECT_FALSE(std::filesystem::exists(tree.at(row.saved)));
    }
    // None of these names exist in the tree, so no replace question is asked.
    EXPECT_TRUE(boxes.shown.empty());
}

// "song" under button 212 becomes song.rcd, which exists, so the box is shown. IDNO keeps the
// dialog open with no choice, IDYES ends it with the file chosen, and IDCANCEL ends it with none.
TEST_F(FileDialogTest, ReplacingAFileAsksFirst) {
    struct Row {
        int answer;
        bool ends;
        int kind;
    } rows[] = {{IDNO, false, -1}, {IDYES, true, 4}, {IDCANCEL, true, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        boxes.shown.clear();
        // The answer is scripted before the dialog is made, since the question is asked inside
        // pressAccept.
        boxes.answer(row.answer);
        auto d = make(FileDialogMode::Save, 0x1F, 212);
        type(*d, "song");
        d->pressAccept();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, tree.at("song.rcd") + " Already Exists, Replace it?");
        EXPECT_EQ(boxes.shown[0].heading, "Warning!");
        EXPECT_EQ(d->isVisible(), !row.ends);
        EXPECT_EQ(d->chosenKind(), row.kind);
        if (row.kind >= 0) {
            EXPECT_EQ(d->chosenPath(), tree.at("song.rcd"));
        }
    }
    // The existing file is never touched by the dialog itself.
    EXPECT_TRUE(std::filesystem::exists(tree.at("song.rcd")));
}

// Given a current file, the dialog opens in that file's folder with only its name in the field. A
// name inside a missing folder is refused, and the dialog stays.
TEST_F(FileDialogTest, SaveShowsTheCurrentFileAndRefusesAnUnwritableName) {
    auto d = make(FileDialogMode::Save, 0x1F, 212, tree.at("Archive/old.rcd"));
    EXPECT_EQ(d->folder(), tree.at("Archive"));
    EXPECT_EQ(field(*d)->text(), "old.rcd");

    type(*d, "no-such-folder/new");
    d->pressAccept();
    EXPECT_TRUE(stillOpen(*d));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Not a Valid File Name.");
    EXPECT_EQ(boxes.shown[0].heading, "File Error # 3 !");
}

// Help leaves the dialog open; only Cancel ends it, leaving no choice.
TEST_F(FileDialogTest, HelpAsksTheOwnerAndCancelEnds) {
    auto d = make(FileDialogMode::Open, 0x1F, 212);
    QTest::mouseClick(button(*d, kHelpButtonId), Qt::LeftButton);
    EXPECT_EQ(owner.received, (std::vector<platform::UINT>{K3_HELPREQUEST}));
    EXPECT_TRUE(stillOpen(*d));
    QTest::mouseClick(button(*d, kCancelButtonId), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->chosenKind(), -1);
}

} // namespace
} // namespace support::ui
