// Every registered dialog template opened through the Qt dialog port over its
// real model: the caption and the template's control ids are there.

#include "platform/tests/offscreen_qt_env.h"
#include "sequencer/edit/edit_dialogs.h"
#include "sequencer/model/map_dialog_model.h"
#include "sequencer/model/meter_map_dialog.h"
#include "sequencer/edit/range_dialog.h"
#include "sequencer/program/song_commands.h"
#include "sequencer/model/tempo_map_dialog.h"
#include "sequencer/program/track_settings_dialog.h"
#include "sequencer/ui/map_dialog_views.h"
#include "sequencer/ui/tests/dialog_views_test_support.h"

#include <memory>
#include <vector>

namespace sequencer::ui::test {
namespace {

// The kit's dialog controls every template carries.
const std::vector<QString> kOkCancelHelp = {"1", "2", "8"};

// One template to check: its caption, the control ids it must carry besides OK, Cancel and Help,
// and a factory for its model.
struct TemplateRow {
    const char* name;
    int templateId;
    QString caption;
    std::vector<QString> controls;
    // Makes the model over the fixture's song (and anything it needs kept).
    std::function<std::shared_ptr<support::DialogModel>(Song&, platform::HWND)> make;
};

// Controls are looked up by object name, which is the id in decimal, so ids become strings.
std::vector<QString> Ids(std::initializer_list<int> ids) {
    std::vector<QString> out;
    for (int id : ids) {
        out.push_back(QString::number(id));
    }
    return out;
}

// Takes a by value and appends b to that copy, leaving the caller's vector alone.
std::vector<QString> Join(std::vector<QString> a, const std::vector<QString>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Keeps a model together with what it refers to.
template <class Model, class Owned>
std::shared_ptr<support::DialogModel> Keep(std::shared_ptr<Owned> owned, Model* model) {
    // The aliasing constructor shares ownership of `owned` but points at `model`, so the model and
    // what it refers to live exactly as long as the returned pointer.
    return std::shared_ptr<support::DialogModel>(owned, model);
}

// range and settings are static because the range, paste, quantize and length models keep
// references to them beyond this call.
std::vector<TemplateRow> Rows() {
    static EditRange range;
    static EditSettings settings;
    return {
        {"track settings", 100, "Edit Track Settings",
         Ids({101, 102, 103, 104, 105, 107, 108, 110, 111, 113}),
         [](Song& s, platform::HWND w) { return std::make_shared<TrackSettingsDialog>(s, 3, w); }},
        {"goto time", 200, "Enter Time to Go To", Ids({202, 203, 204, 205, 206, 207}),
         [](Song& s, platform::HWND) {
             // AskTimeModel refers to AskTimeDialog. Declaring time first makes it constructed
             // before model and destroyed after it.
             struct Both {
                 explicit Both(Song& song) : time(song, 0, kGotoTitleString), model(time) {}
                 AskTimeDialog time;
                 AskTimeModel model;
             };
             auto both = std::make_shared<Both>(s);
             both->time.Open();
             return Keep(both, &both->model);
         }},
        {"paste", 299, "Enter A Time to Paste To",
         Ids({202, 203, 204, 205, 206, 207, 209, 210, 211}),
         [](Song& s, platform::HWND w) {
             // Each model is opened here before the test runs it through the dialog port.
             auto d = std::make_shared<PasteDialog>(s, settings, w);
             d->Open();
             return d;
         }},
        {"range", 500, "Quantize Notes",
         Join(Ids({503, 504, 505, 510, 511, 512, 517, 518, 519, 520, 521, 523, 524, 525, 526, 527,
                   529, 530, 532, 533, 535, 536, 538, 539, 541, 542, 544, 545, 546, 547, 548, 549}),
              {"503.spin", "504.spin", "505.spin", "510.spin", "511.spin", "512.spin"}),
         [](Song& s, platform::HWND w) {
             // The range template is checked with the quantize title, so its expected caption is
             // "Quantize Notes".
             auto d = std::make_shared<RangeDialog>(s, range, kQuantizeTitle, w);
             d->Open();
             return d;
         }},
        {"quantize", 600, "Quantize", Ids({601, 602, 603, 604, 605, 606, 607, 608, 610, 611}),
         [](Song&, platform::HWND) {
             auto d = std::make_shared<QuantizeDialog>(settings);
             d->Open();
             return d;
         }},
        {"length", 700, "Note Length", Ids({701, 702, 703, 704}),
         [](Song&, platform::HWND) {
             auto d = std::make_shared<LengthDialog>(settings);
             d->Open();
             return d;
         }},
        {"tempo map", 900, "Tempo Map", Ids({901, 902, 903, 904}),
         [](Song& s, platform::HWND w) {
             // As with the time dialog, the map is declared before the model that refers to it.
             struct Both {
                 Both(Song& song, platform::HWND owner) : map(song, owner), model(map) {}
                 TempoMapDialog map;
                 TempoMapModel model;
             };
             auto both = std::make_shared<Both>(s, w);
             both->map.Open();
             return Keep(both, &both->model);
         }},
        {"time signature map", 900, "Time Signature Map", Ids({901, 902, 903, 904}),
         [](Song& s, platform::HWND w) {
             // Both maps share template 900 and its control ids, and differ only in caption and
             // model.
             struct Both {
                 Both(Song& song, platform::HWND owner) : map(song, owner), model(map) {}
                 MeterMapDialog map;
                 MeterMapModel model;
             };
             auto both = std::make_shared<Both>(s, w);
             both->map.Open();
             return Keep(both, &both->model);
         }},
    };
}

// First, every id in kSequencerDialogTemplates must have a registered view. Then each row's model
// is run, and its caption and missing controls are collected while the dialog is up. Cancel ends
// it, so RunDialog is false.
TEST_F(DialogViewTest, EveryTemplateShowsItsCaptionAndControls) {
    for (int id : kSequencerDialogTemplates) {
        EXPECT_TRUE(support::ui::HasDialogView(id)) << id;
    }
    for (const TemplateRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<support::DialogModel> model = row.make(song, window);
        QString caption;
        std::vector<QString> missing;
        WhenDialogIsUp(row.templateId, [&](QWidget* box) {
            caption = box->windowTitle();
            // Every row must also carry OK, Cancel and Help.
            for (const QString& id : Join(row.controls, kOkCancelHelp)) {
                if (box->findChild<QWidget*>(id) == nullptr) {
                    missing.push_back(id);
                }
            }
            Press(box, 2);
        });
        EXPECT_FALSE(support::RunDialog(window, *model));
        EXPECT_EQ(caption, row.caption);
        // The streamed message is built only when the check fails, so front() is read only when
        // missing has entries.
        EXPECT_TRUE(missing.empty()) << "missing " << missing.front().toStdString();
    }
    // No template may raise a message box just by opening and cancelling.
    EXPECT_TRUE(boxes.shown.empty());
}

// The entry views are built directly over opened models, without running them modally. Tempo 120
// at time 480 shows measure "0002", matching the map dialog's 480 for measure 2.
TEST_F(DialogViewTest, EntryDialogsShowTheirFields) {
    TempoEntryDialog tempo(song, window);
    ASSERT_TRUE(tempo.Open(TempoEntry{120, 480}));
    auto tempoView = MakeTempoEntryView(tempo, nullptr);
    EXPECT_EQ(tempoView->windowTitle(), "Enter A Time and Tempo");
    for (int id : {1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1, 2, 8}) {
        EXPECT_NE(tempoView->findChild<QWidget*>(QString::number(id)), nullptr) << id;
    }
    EXPECT_EQ(Control<QLineEdit>(tempoView.get(), 1002)->text(), "0002");
    EXPECT_EQ(Control<QLineEdit>(tempoView.get(), 1008)->text(), "120");

    MeterEntryDialog meter(window);
    meter.Open(MeterEntry{});
    auto meterView = MakeMeterEntryView(meter, nullptr);
    EXPECT_EQ(meterView->windowTitle(), "Enter A Measure And Time Signature");
    for (int id : {1102, 1103, 1105, 1106, 1108, 1109, 1, 2, 8}) {
        EXPECT_NE(meterView->findChild<QWidget*>(QString::number(id)), nullptr) << id;
    }
    // The beat size's spin doubles.
    QTest::mouseClick(Control<support::ui::K3Spin>(meterView.get(), 1109)->upArrow(),
                      Qt::LeftButton);
    // Since the spin doubles, the default beat size shown before the click is 4.
    EXPECT_EQ(Control<QLineEdit>(meterView.get(), 1108)->text(), "8");
}

} // namespace
} // namespace sequencer::ui::test
