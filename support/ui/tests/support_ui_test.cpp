// The kit's controls and the message box as real widgets on the offscreen
// platform, driven with QTest key and mouse events.

#include "platform/messages.h"
#include "platform/tests/offscreen_qt_env.h"
#include "support/error_handler.h"
#include "support/message_box.h"
#include "support/ui/k3_controls.h"
#include "support/ui/qt_message_box.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace support::ui {
namespace {

// Runs `act` on the modal box as soon as the box's own event loop runs. The
// call is posted before the box is shown and re-posted until a modal widget is
// up; it gives up after many turns so a box that never shows fails the test
// instead of hanging it.
void whenBoxIsUp(std::function<void(QWidget* box)> act, int turnsLeft = 1000) {
    // A zero-delay timer fires on the next pass of whatever event loop is running, which is the
    // box's own exec once the box is up.
    QTimer::singleShot(0, [act = std::move(act), turnsLeft]() mutable {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr) {
            act(box);
        } else if (turnsLeft > 0) {
            // Each retry posts one new call and moves `act` along, so at most 1000 turns pass
            // before the failure.
            whenBoxIsUp(std::move(act), turnsLeft - 1);
        } else {
            ADD_FAILURE() << "no modal box came up";
        }
    });
}

// The snapshot is taken inside the callback, because once the click ends the box it is gone; names
// hold the buttons' ids.
struct Seen {
    std::vector<std::string> labels; // visible buttons, left to right
    std::vector<std::string> names;
    QString heading, text, extra, title;
    bool leftIconDrawn = false;
};

// The labels are looked up by id: 503 for the heading, 504 for the text, 505 for the extra line
// and 501 for the left picture; a drawn picture shows as a valid bitmap size.
Seen look(QWidget* box) {
    Seen seen;
    for (K3Button* b : box->findChildren<K3Button*>()) {
        if (b->isVisible()) {
            seen.labels.push_back(b->text().toStdString());
            seen.names.push_back(b->objectName().toStdString());
        }
    }
    seen.heading = box->findChild<QLabel*>("503")->text();
    seen.text = box->findChild<QLabel*>("504")->text();
    seen.extra = box->findChild<QLabel*>("505")->text();
    seen.title = box->windowTitle();
    seen.leftIconDrawn = K3GETBITMAPSIZE(box->findChild<QLabel*>("501")).isValid();
    return seen;
}

void click(QWidget* box, const char* id) {
    auto* button = box->findChild<K3Button*>(QString::fromLatin1(id));
    // ASSERT only returns from this helper, so the caller goes on when a button is missing.
    ASSERT_NE(button, nullptr) << "button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

class MessageBoxWidget : public ::testing::Test {
protected:
    // The fixture installs a Qt port so that K3MESSAGEBOX builds real widgets; TearDown clears it
    // because port_ dies with the fixture.
    void SetUp() override { SetMessageBoxPort(&port_); }
    void TearDown() override { SetMessageBoxPort(nullptr); }
    QtMessageBoxPort port_;
};

struct StyleRow {
    WORD style;
    std::vector<std::string> labels;
    std::vector<std::string> ids;
};

// The low nibble picks the buttons, and the ids are what K3MESSAGEBOX returns: 1 for OK, 2 for
// Cancel, 6 for Yes and 7 for No.
const StyleRow kStyles[] = {
    {0x30, {"&OK"}, {"1"}},
    {0x21, {"&OK", "&Cancel"}, {"1", "2"}},
    {0x23, {"&Yes", "&No", "&Cancel"}, {"6", "7", "2"}},
    {0x24, {"&Yes", "&No"}, {"6", "7"}},
};

TEST_F(MessageBoxWidget, ShowsTheStylesButtonsAndReturnsThePressedOnesId) {
    // The box is opened once for every button of every style, so each id is pressed and returned
    // once.
    for (const StyleRow& row : kStyles) {
        for (const std::string& id : row.ids) {
            SCOPED_TRACE(testing::Message()
                         << "style 0x" << std::hex << row.style << " button " << id);
            Seen seen;
            whenBoxIsUp([&](QWidget* box) {
                seen = look(box);
                click(box, id.c_str());
            });
            const int result = K3MESSAGEBOX(0, "The text", "The heading", "More", row.style);
            EXPECT_EQ(result, std::stoi(id));
            EXPECT_EQ(seen.labels, row.labels);
            EXPECT_EQ(seen.names, row.ids);
            EXPECT_EQ(seen.heading, "The heading");
            EXPECT_EQ(seen.text, "The text");
            EXPECT_EQ(seen.extra, "More");
            EXPECT_TRUE(seen.leftIconDrawn);
        }
    }
}

TEST_F(MessageBoxWidget, EscapeAndTheCloseBoxGiveCancel) {
    for (const StyleRow& row : kStyles) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << row.style);
        // Escape and the close box must give IDCANCEL even for 0x30 and 0x24, which show no Cancel
        // button.
        whenBoxIsUp([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        EXPECT_EQ(K3MESSAGEBOX(0, "t", "h", nullptr, row.style), IDCANCEL);
        whenBoxIsUp([](QWidget* box) { box->close(); });
        EXPECT_EQ(K3MESSAGEBOX(0, "t", "h", nullptr, row.style), IDCANCEL);
    }
}

TEST_F(MessageBoxWidget, HelpLeavesTheBoxUp) {
    // A style with an unknown button nibble keeps "&OK", "&Cancel" and "&Help".
    Seen seen;
    bool upAfterHelp = false;
    int helpRequests = 0;
    whenBoxIsUp([&](QWidget* box) {
        seen = look(box);
        QObject::connect(qobject_cast<K3Dialog*>(box), &K3Dialog::helpRequested,
                         [&] { ++helpRequests; });
        click(box, "8");
        // Letting queued events run first means a close posted by Help would already have taken
        // effect before the visibility check.
        QApplication::processEvents();
        upAfterHelp = box->isVisible() && QApplication::activeModalWidget() == box;
        click(box, "1");
    });
    // 0x12 has button nibble 2, which kStyles does not use; Help carries id 8.
    EXPECT_EQ(K3MESSAGEBOX(0, "t", "h", nullptr, 0x12), IDOK);
    EXPECT_EQ(seen.labels, (std::vector<std::string>{"&OK", "&Cancel", "&Help"}));
    EXPECT_TRUE(upAfterHelp);
    EXPECT_EQ(helpRequests, 1);
}

TEST_F(MessageBoxWidget, IsModalOverItsOwnerAndTakesTheMainWindowsCaption) {
    // The handles chain main to dialog to inner; inner is never registered, so its box must sit
    // over the nearest registered ancestor, the dialog widget.
    const HWND main =
        platform::CreateWindowHandle({0, "SV30REEL", "Sonavel Plus Reelcord - SONG.RCD", {}});
    const HWND dialog = platform::CreateWindowHandle({main, "K3Dialog", "Tempo", {}});
    const HWND inner = platform::CreateWindowHandle({dialog, "K3Dialog", "Inner", {}});
    QWidget mainWidget;
    mainWidget.setWindowTitle("Sonavel Plus Reelcord - SONG.RCD");
    mainWidget.show();
    K3Dialog dialogWidget(&mainWidget);
    dialogWidget.setWindowTitle("Tempo");
    dialogWidget.show();
    RegisterOwnerWidget(main, &mainWidget);
    RegisterOwnerWidget(dialog, &dialogWidget);

    struct Case {
        HWND owner;
        QWidget* parent; // the widget the box must be modal over
    } cases[] = {{main, &mainWidget}, {dialog, &dialogWidget}, {inner, &dialogWidget}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner);
        Seen seen;
        QWidget* parent = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        bool rightIconDrawn = false;
        whenBoxIsUp([&](QWidget* box) {
            seen = look(box);
            parent = box->parentWidget();
            modality = box->windowModality();
            rightIconDrawn = K3GETBITMAPSIZE(box->findChild<QLabel*>("502")).isValid();
            click(box, "1");
        });
        EXPECT_EQ(K3MESSAGEBOX(c.owner, "t", "h", nullptr, 0x30), IDOK);
        // In all three cases the caption comes from the top-level main window, not from the owner
        // handle given.
        EXPECT_EQ(seen.title, "Sonavel Plus Reelcord - SONG.RCD");
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(modality, Qt::WindowModal);
        EXPECT_TRUE(rightIconDrawn);
    }

    // A handle nobody registered: the box is application-modal.
    RegisterOwnerWidget(main, nullptr);
    RegisterOwnerWidget(dialog, nullptr);
    Qt::WindowModality modality = Qt::NonModal;
    whenBoxIsUp([&](QWidget* box) {
        modality = box->windowModality();
        EXPECT_EQ(box->parentWidget(), nullptr);
        click(box, "1");
    });
    EXPECT_EQ(K3MESSAGEBOX(dialog, "t", "h", nullptr, 0x30), IDOK);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    platform::DestroyWindowHandle(main);
}

TEST_F(MessageBoxWidget, ErrorHandlerReturnsTheClickedButton) {
    const HWND main = platform::CreateWindowHandle({0, "SV30COMP", "Sonavel Plus Vezadoro", {}});
    for (const char* id : {"6", "7", "2"}) {
        SCOPED_TRACE(id);
        Seen seen;
        whenBoxIsUp([&](QWidget* box) {
            seen = look(box);
            click(box, id);
        });
        // Code 8 brings up the unsaved-work warning with Yes, No and Cancel, and the clicked
        // button's id is returned.
        EXPECT_EQ(ERROR_HANDLER(main, 8, 0), std::stoi(id));
        EXPECT_EQ(seen.heading, "Warning!");
        EXPECT_EQ(seen.text, "Work Has Changed, Do You Want to Save it?");
        EXPECT_EQ(seen.title, "Sonavel Plus Vezadoro");
    }
    platform::DestroyWindowHandle(main);
}

TEST(K3Controls, SpinStepsUpAndDownOnClicksAndKeys) {
    QWidget window;
    // The spin's id 305 becomes its object name, which is checked at the end.
    auto* spin = new K3Spin(305, &window);
    window.show();
    QSignalSpy steps(spin, &K3Spin::stepped);
    QTest::mouseClick(spin->upArrow(), Qt::LeftButton);
    QTest::mouseClick(spin->downArrow(), Qt::LeftButton);
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::keyClick(spin, Qt::Key_Left); // not a step
    std::vector<int> directions;
    // The first argument of each stepped signal is the direction; the Left key adds none, so
    // exactly four steps are expected.
    for (const QList<QVariant>& step : steps) {
        directions.push_back(step.at(0).toInt());
    }
    EXPECT_EQ(directions, (std::vector<int>{kSpinUp, kSpinDown, kSpinUp, kSpinDown}));
    EXPECT_EQ(window.findChild<K3Spin*>("305"), spin);
}

TEST(K3Controls, ControlIdsAreObjectNamesAndPicturesAndBrushesStick) {
    // The second argument becomes the dialog's own id and object name, "7".
    K3Dialog dialog(nullptr, 7);
    auto* canvas = new K3Canvas(101, &dialog);
    auto* label = new K3Static(102, "Tempo", &dialog);
    auto* check = new K3CheckBox(103, "&Thru", &dialog);
    auto* radio = new K3RadioButton(104, "&Internal", &dialog);
    K3Button* ok = dialog.addButton(1, "&OK");
    K3Button* help = dialog.addButton(kHelpButtonId, "&Help");
    struct {
        QWidget* control;
        const char* name;
        int id;
    } rows[] = {{&dialog, "7", 7},   {canvas, "101", 101}, {label, "102", 102}, {check, "103", 103},
                {radio, "104", 104}, {ok, "1", 1},         {help, "8", 8}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.control->objectName(), row.name);
        EXPECT_EQ(ControlId(row.control), row.id);
    }

    QPixmap picture(24, 16);
    picture.fill(Qt::red);
    for (QWidget* control :
         {static_cast<QWidget*>(canvas), static_cast<QWidget*>(label), static_cast<QWidget*>(ok)}) {
        // Canvas, static and button take a picture and report its size back; the dialog refuses
        // one, and a check box with no picture reports an invalid size.
        EXPECT_TRUE(K3SETCTLBITMAP(control, picture));
        EXPECT_EQ(K3GETBITMAPSIZE(control), QSize(24, 16));
    }
    EXPECT_FALSE(K3SETCTLBITMAP(&dialog, picture));
    EXPECT_FALSE(K3GETBITMAPSIZE(check).isValid());
    K3SETCTLBRUSH(canvas, QBrush(Qt::blue));
    EXPECT_EQ(canvas->palette().brush(canvas->backgroundRole()).color(), QColor(Qt::blue));

    // Help asks for the manual and leaves the dialog up; OK ends it with 1.
    dialog.show();
    QSignalSpy helpRequests(&dialog, &K3Dialog::helpRequested);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(helpRequests.count(), 1);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 1);

    // Release succeeds once after a register, and a second release without a new register fails.
    EXPECT_TRUE(K3REGISTERDEFAULTS());
    EXPECT_TRUE(K3RELEASEDEFAULTS());
    EXPECT_FALSE(K3RELEASEDEFAULTS());
}

} // namespace
} // namespace support::ui
