#pragma once
// What the sequencer dialog views' tests share: a new song over a real song
// store, the Qt dialog port with the views registered, a scripted message
// port, and a way to act on the dialog of one template once it is up.

#include "platform/messages.h"
#include "sequencer/model/song.h"
#include "sequencer/ui/dialog_views.h"
#include "store/page_store.h"
#include "support/scripted_message_port.h"
#include "support/ui/dialog_views.h"
#include "support/ui/k3_controls.h"
#include "support/ui/tests/small_dialogs_qt_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace sequencer::ui::test {

using support::ui::test::WhenBoxIsUp;

// Runs `act` once the modal dialog named `templateId` is the active one.
inline void WhenDialogIsUp(int templateId, std::function<void(QWidget* box)> act,
                           int turnsLeft = 1000) {
    QTimer::singleShot(0, [templateId, act = std::move(act), turnsLeft]() mutable {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr && support::ui::ControlId(box) == templateId && box->isVisible()) {
            act(box);
        } else if (turnsLeft > 0) {
            WhenDialogIsUp(templateId, std::move(act), turnsLeft - 1);
        } else {
            ADD_FAILURE() << "dialog " << templateId << " never came up";
        }
    });
}

template <class W = QWidget>
W* Control(QWidget* box, const QString& name) {
    W* w = box->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << "control " << name.toStdString();
    return w;
}
template <class W = QWidget>
W* Control(QWidget* box, int id) {
    return Control<W>(box, QString::number(id));
}

inline void Press(QWidget* box, int id) {
    if (auto* b = Control<support::ui::K3Button>(box, id)) {
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

// Replaces a field's text as a user would.
inline void Type(QWidget* box, int id, const char* text) {
    if (auto* edit = Control<QLineEdit>(box, id)) {
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
}

class DialogViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSequencerDialogViews(); }
    void SetUp() override {
        ViewDialog::ForgetPlaces();
        ASSERT_TRUE(store.Create()) << store.lastError();
        ASSERT_TRUE(NewSong(song)) << store.lastError();
        window = platform::CreateWindowHandle({0, "SV30REEL", "Reelcord", {}});
    }
    void TearDown() override {
        platform::DestroyWindowHandle(window);
        store.ReleasePage();
        store.DeleteStore();
    }

    store::PageStore store{store::kSongStoreParams};
    Song song{store};
    platform::HWND window = 0;
    support::ui::QtDialogPort dialogs;
    support::ScriptedMessagePort boxes;
};

} // namespace sequencer::ui::test
