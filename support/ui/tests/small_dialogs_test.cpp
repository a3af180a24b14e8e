// The small shared dialogs as real windows on the offscreen platform: the
// fader's moves and messages, the meter's protocol, the sync choice, the
// prompt, the About box, centring and the use count.

#include "platform/tests/offscreen_qt_env.h"
#include "support/ui/small_dialogs.h"
#include "support/ui/tests/small_dialogs_qt_env.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <cstring>
#include <string>

namespace support::ui {
namespace {

using test::RecordingWindow;
using test::WhenBoxIsUp;

// Controls are found by an object name that is their decimal id; a missing one is recorded as a
// non-fatal failure and nullptr comes back, which press checks before clicking.
template <class W>
W* child(QWidget* box, int id) {
    W* w = box->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

void press(QWidget* box, int id) {
    if (auto* b = child<K3Button>(box, id)) {
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

// Packs the initial value into the low word and the kind's format id into the high word;
// faderParam(58, 100) is MAKELONG(100, 58), so 58 * 65536 + 100 = 3801188, and a negative initial
// such as -60 is cast to the WORD 0xFFC4.
platform::DWORD faderParam(int formatId, int initial) {
    return platform::MAKELONG(static_cast<platform::WORD>(initial),
                              static_cast<platform::WORD>(formatId));
}

// ---- Fader ---------------------------------------------------------------------

TEST(Fader, DraggingTempoSendsEveryPositionAndCancelSendsTheInitialValueOnceMore) {
    RecordingWindow owner;
    QString caption, format, value;
    // The callback is posted before FADERBOX is called because FADERBOX blocks in the box's modal
    // loop, and the posted call only runs inside that loop.
    WhenBoxIsUp([&](QWidget* box) {
        caption = box->windowTitle();
        format = child<K3Static>(box, kFaderFormatId)->text();
        auto* bar = child<QScrollBar>(box, kFaderScrollId);
        // Each setSliderPosition counts as one drag step, so the owner should get one
        // UM_FADERTEMPO per position, 101 through 120, in order.
        for (int p = 101; p <= 120; ++p) {
            bar->setSliderPosition(p); // the thumb dragged
        }
        value = child<K3Static>(box, kFaderValueId)->text();
        // Button 2 is Cancel; FADERBOX then returns the initial 100 and sends it to the owner once
        // more, which is why the expected list ends with 100.
        press(box, 2);
    });
    EXPECT_EQ(FADERBOX(owner.handle, faderParam(58, 100)), 100);
    EXPECT_EQ(caption, "Set Tempo");
    EXPECT_EQ(format, "58");
    EXPECT_EQ(value, "Tempo = 120");
    std::vector<platform::WPARAM> expected;
    for (platform::WPARAM p = 101; p <= 120; ++p) {
        expected.push_back(p);
    }
    expected.push_back(100); // the final message after Cancel
    EXPECT_EQ(owner.values(UM_FADERTEMPO), expected);
}

// A message of 0 marks a kind that sends the owner nothing at all.
struct FaderRow {
    const char* name;
    int formatId;
    int initial;
    QAbstractSlider::SliderAction action;
    int expected; // after the action, then OK
    platform::UINT message;
};

TEST(Fader, StepsAreHeldWithinTheKindsRange) {
    // Each row starts near an end of its kind's range; for example, a page step right from 60 on
    // the volume kind gives 64, and a page step left from -60 on transpose gives -64.
    const FaderRow rows[] = {
        {"volume page right from 60 stops at 64", 60, 60, QAbstractSlider::SliderPageStepAdd, 64,
         UM_FADERVOLUME},
        {"channel line left from 0 stays 0", 56, 0, QAbstractSlider::SliderSingleStepSub, 0,
         UM_FADERCHANNEL},
        {"transpose page left from -60", 62, -60, QAbstractSlider::SliderPageStepSub, -64,
         UM_FADERTRANSPOSE},
        {"note channel to the top end", 64, 5, QAbstractSlider::SliderToMaximum, 16, 0},
        {"note volume line right", 66, -3, QAbstractSlider::SliderSingleStepAdd, -2, 0},
    };
    for (const FaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh owner for each row keeps one row's messages out of the next row's list.
        RecordingWindow owner;
        QString value;
        WhenBoxIsUp([&](QWidget* box) {
            child<QScrollBar>(box, kFaderScrollId)->triggerAction(row.action);
            value = child<K3Static>(box, kFaderValueId)->text();
            press(box, 1);
        });
        EXPECT_EQ(FADERBOX(owner.handle, faderParam(row.formatId, row.initial)), row.expected);
        // The value label holds the number at its end, as in "Tempo = 120", so only its tail is
        // compared.
        EXPECT_TRUE(value.endsWith(QString::number(row.expected))) << value.toStdString();
        if (row.message == 0) {
            EXPECT_TRUE(owner.sent.empty()) << "the note kinds send nothing";
        } else {
            // A move (unless held at the end) and the final message carry the value.
            const auto sent = owner.values(row.message);
            // ASSERT returns from the whole test body, so an empty list also skips the rows after
            // it.
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(static_cast<int>(sent.back()), row.expected);
        }
    }
}

TEST(Fader, HelpAsksTheOwnerAndLeavesTheBoxUp) {
    RecordingWindow owner;
    bool stillUp = false;
    WhenBoxIsUp([&](QWidget* box) {
        // Help sends UM_DIALOGHELP to the owner but must not close the box, so OK is still needed
        // to end the loop and return the unchanged 7.
        press(box, kHelpButtonId);
        stillUp = box->isVisible();
        press(box, 1);
    });
    EXPECT_EQ(FADERBOX(owner.handle, faderParam(68, 7)), 7);
    EXPECT_TRUE(stillUp);
    EXPECT_EQ(owner.values(UM_DIALOGHELP).size(), 1u);
}

// ---- Meter ---------------------------------------------------------------------

TEST(Meter, OwnerDrivesTheBoxThroughItsHandle) {
    RecordingWindow owner;
    QString percent, title;
    int filled = -1, width = 0;
    bool cancelShown = true, cancelEnabled = true;
    // The owner's procedure does the driving: UM_METERSTART carries the meter's handle in wParam,
    // and the box is already modal while that message is handled.
    owner.also = [&](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
        if (m != UM_METERSTART) {
            return;
        }
        const auto meter = static_cast<platform::HWND>(w);
        // MAKELONG(4, 3) puts 4 in the low word and 3 in the high word; the expected " 75 %" and
        // three-quarter fill show it is read as 3 done of 4.
        platform::SendMessage(meter, UM_METERPROGRESS, 0, platform::MAKELONG(4, 3));
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        percent = child<K3Static>(box, kMeterPercentId)->text();
        title = child<K3Static>(box, kMeterTitleId)->text();
        auto* bar = child<MeterBar>(box, kMeterBarId);
        filled = bar->filledWidth();
        width = bar->width();
        cancelShown = child<K3Button>(box, 2)->isVisible();
        cancelEnabled = child<K3Button>(box, 2)->isEnabled();
        // Ending the meter from inside the owner's handler is what lets METERBOX return.
        platform::SendMessage(meter, UM_METEREND, 0, 0);
    };
    METERBOX(owner.handle, 45);
    EXPECT_EQ(title, "Processing Quantize Data...");
    EXPECT_EQ(percent, " 75 %");
    EXPECT_EQ(filled, width * 3 / 4);
    EXPECT_FALSE(cancelShown);
    EXPECT_FALSE(cancelEnabled);
    // Progress and end go to the meter's handle, so the owner records only its own start and end
    // notices.
    ASSERT_EQ(owner.sent.size(), 2u);
    EXPECT_EQ(owner.sent[0].message, UM_METERSTART);
    EXPECT_EQ(owner.sent[1].message, UM_METEREND);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
}

TEST(Meter, PercentTextAndFill) {
    // The percent is right-aligned in three places before " %"; a total of 0 gives 0 rather than
    // dividing.
    EXPECT_EQ(MeterPercentText(3, 4), " 75 %");
    EXPECT_EQ(MeterPercentText(4, 4), "100 %");
    EXPECT_EQ(MeterPercentText(0, 0), "  0 %");
    EXPECT_EQ(MeterPercentText(0xFFFFFFFFu, 0xFFFFFFFFu), "100 %"); // no 32-bit overflow
    // The fill is width * done / total, so 1 of 3 over 300 is 100, done above total is held at the
    // full 300, and a zero total fills nothing.
    EXPECT_EQ(MeterFillWidth(1, 3, 300), 100);
    EXPECT_EQ(MeterFillWidth(9, 3, 300), 300);
    EXPECT_EQ(MeterFillWidth(1, 0, 300), 0);
}

// ---- Sync ----------------------------------------------------------------------

struct SyncRow {
    const char* name;
    platform::BYTE current;
    platform::DWORD caps;
    bool externalShown, tapeShown;
    int checkedAtOpen;
    int choose; // radio to click, 0 for none
    int button; // 1 OK, 2 Cancel
    platform::WORD expected;
};

TEST(Sync, ShowsTheSourcesTheDeviceCanFollowAndReturnsTheChoice) {
    // The rows show how the current source maps to the radio checked at open: 0x80 gives 601, 0x82
    // gives 602 and 0x81 gives 603; with Cancel, the click on 601 is ignored and the current 0x82
    // comes back.
    const SyncRow rows[] = {
        {"caps 0x14: internal and external", 0x80, 0x14, true, false, 601, 602, 1, 0x82},
        {"caps 0x0C: all three, tape kept", 0x81, 0x0C, true, true, 603, 0, 1, 0x81},
        {"no caps: internal only", 0x80, 0x00, false, false, 601, 0, 1, 0x80},
        {"cancel keeps the current source", 0x82, 0x04, true, false, 602, 601, 2, 0x82},
    };
    for (const SyncRow& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingWindow owner;
        bool external = false, tape = false;
        int checked = 0;
        QString caption;
        WhenBoxIsUp([&](QWidget* box) {
            caption = box->windowTitle();
            external = child<K3RadioButton>(box, 602)->isVisible();
            tape = child<K3RadioButton>(box, 603)->isVisible();
            for (int id : {601, 602, 603}) {
                if (child<K3RadioButton>(box, id)->isChecked()) {
                    checked = id;
                }
            }
            if (row.choose != 0) {
                child<K3RadioButton>(box, row.choose)->click();
            }
            press(box, row.button);
        });
        EXPECT_EQ(SETSYNC(owner.handle, row.current, row.caps), row.expected);
        EXPECT_EQ(caption, "Sync Setting");
        EXPECT_EQ(external, row.externalShown);
        EXPECT_EQ(tape, row.tapeShown);
        EXPECT_EQ(checked, row.checkedAtOpen);
    }
}

// ---- Prompt --------------------------------------------------------------------

TEST(Prompt, OkReturnsTheTypedTextAndCancelLeavesTheBuffer) {
    RecordingWindow owner;
    // Twelve bytes leave room for 11 characters plus the terminator, which is the field's
    // maxLength checked below.
    char buffer[12] = "Old name";
    QString caption, prompt;
    int limit = 0;
    WhenBoxIsUp([&](QWidget* box) {
        caption = box->windowTitle();
        prompt = child<K3Static>(box, kPromptTextId)->text();
        auto* field = child<QLineEdit>(box, kPromptEditId);
        limit = field->maxLength();
        field->clear();
        // Only the first 11 characters fit, so "A much longer title" is cut to "A much long".
        QTest::keyClicks(field, "A much longer title"); // cut at the limit
        press(box, 1);
    });
    EXPECT_NE(GETSTRING(owner.handle, "Staff name:", buffer, sizeof buffer), 0);
    EXPECT_EQ(caption, "Sonavel Plus 3.0");
    EXPECT_EQ(prompt, "Staff name:");
    EXPECT_EQ(limit, 11);
    EXPECT_STREQ(buffer, "A much long");

    // The field opens holding the buffer's text, and "zzz" is appended to it; Cancel makes
    // GETSTRING return 0 and leaves the buffer as OK left it.
    WhenBoxIsUp([&](QWidget* box) {
        QTest::keyClicks(child<QLineEdit>(box, kPromptEditId), "zzz");
        press(box, 2);
    });
    EXPECT_EQ(GETSTRING(owner.handle, "Staff name:", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "A much long");
}

// ---- About, centring, use count --------------------------------------------------

TEST(About, ShowsTheSharedCaptionTheProgramAndOneOkButton) {
    const struct {
        int program;
        const char* title;
    } rows[] = {
        {1, "Sonavel Plus RuzeDav"}, {2, "Sonavel Plus Reelcord"}, {3, "Sonavel Plus Vezadoro"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program);
        QString caption, title, version;
        QStringList buttons;
        WhenBoxIsUp([&](QWidget* box) {
            caption = box->windowTitle();
            title = child<K3Static>(box, kAboutTitleId)->text();
            version = child<K3Static>(box, kAboutVersionId)->text();
            // Every button is listed, visible or not, so the single "1=&Ok" proves there is no
            // other button.
            for (K3Button* b : box->findChildren<K3Button*>()) {
                buttons << b->objectName() + "=" + b->text();
            }
            press(box, 1);
        });
        EXPECT_EQ(ShowAboutBox(0, row.program), 1);
        EXPECT_EQ(caption, "Sonavel Plus 3.0");
        EXPECT_EQ(title, row.title);
        EXPECT_EQ(version, "Version 3.0");
        EXPECT_EQ(buttons, QStringList{"1=&Ok"});
    }
}

TEST(Centring, CentreOfTheParentHeldAtZero) {
    // The rectangle is read as left, top, right and bottom: 100 + (400 - 200) / 2 = 200 across and
    // 100 + (300 - 100) / 2 = 200 down.
    EXPECT_EQ(CentredPosition({100, 100, 500, 400}, 200, 100).x, 200);
    EXPECT_EQ(CentredPosition({100, 100, 500, 400}, 200, 100).y, 200);
    // Here 0 + (100 - 300) / 2 would be -100 across and -60 down, and both are held at 0.
    const Point clamped = CentredPosition({0, 0, 100, 80}, 300, 200);
    EXPECT_EQ(clamped.x, 0);
    EXPECT_EQ(clamped.y, 0);

    QWidget parent;
    parent.resize(400, 300);
    QWidget inner(&parent);
    inner.resize(100, 50);
    // (400 - 100) / 2 = 150 across and (300 - 50) / 2 = 125 down.
    CENTERWINDOW(&inner);
    EXPECT_EQ(inner.pos(), QPoint(150, 125)); // in the parent's client coordinates
}

TEST(UseCount, LastUnuseFreesTheMapperNameAndTheMapperThenAnswersOne) {
    // The count and the name block live outside any test, so they are reset at the start and again
    // at the end so that no other test sees this one's state.
    ResetK3DllForTests();
    EXPECT_EQ(MapperNameBlock(), "Midi Mapper");
    EXPECT_EQ(USE_K3DLL(), 1);
    EXPECT_EQ(USE_K3DLL(), 2);
    EXPECT_EQ(UNUSE_K3DLL(), 1);
    EXPECT_EQ(MapperNameBlock(), "Midi Mapper");
    EXPECT_EQ(UNUSE_K3DLL(), 0);
    EXPECT_TRUE(MapperNameBlock().empty());
    // Once the last use is gone, the mapper entry answers 1 and opens no editor.
    EXPECT_EQ(EDITMIDIMAPPER(1), 1);
    EXPECT_EQ(OpenMapperEditor(), nullptr);
    EXPECT_EQ(UNUSE_K3DLL(), 0) << "an unmatched UNUSE changes nothing";
    EXPECT_EQ(K3DllUseCount(), 0);
    EXPECT_EQ(USE_K3DLL(), 1) << "a new first use sets the library up again";
    EXPECT_EQ(MapperNameBlock(), "Midi Mapper");
    ResetK3DllForTests();
}

} // namespace
} // namespace support::ui
