// reelcrd3 as a new user meets it: a standard MIDI file written by another
// program (abc2midi) opened with File Open through the open dialog, a measure
// cut, pasted three times and a passage quantized through the range, paste
// and quantize dialogs, a tempo change added in the Tempo Map, the result
// played on the virtual clock into the capture device, saved through the save
// dialog and read back. The program is wired as the desktop program wires it,
// and every dialog is its own Qt window, filled in and pressed through its
// controls.

#include "sequencer/edit/edit_dialogs.h"
#include "sequencer/edit/range_dialog.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tempo_map_dialog.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/program/program.h"
#include "sequencer/program/song_commands_file_dialog.h"
#include "sequencer/ui/dialog_ports.h"
#include "sequencer/ui/dialog_views.h"
#include "sequencer/ui/event_list_window.h"
#include "sequencer/ui/event_views.h"
#include "sequencer/ui/main_window_layout.h"
#include "sequencer/ui/tests/dialog_views_test_support.h"
#include "sequencer/ui/tests/main_window_rig_test.h"
#include "sequencer/ui/track_list_view.h"
#include "support/ui/file_dialog.h"
#include "support/ui/kit_artwork.h"
#include "support/ui/qt_file_choice_port.h"
#include "support/ui/qt_progress_port.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <tuple>

namespace sequencer::ui::test {
namespace {

namespace fs = std::filesystem;
using sequencer::test::Events;
using sequencer::test::MapEntries;
using sequencer::test::MessageText;
using support::ui::kFileDialogTemplate;
using support::ui::kFileNameFieldId;

#ifndef SONAVEL_TEST_MANUAL_DIR
#error "the flow reads the manual's event-list topic"
#endif
#ifndef SONAVEL_SCORE_TEST_DATA
#error "the flow needs the MIDI files abc2midi wrote"
#endif
// abc2midi's rendering of waltz_ties.abc: 3/4 at 96 quarters a minute, one
// track, its chords struck a few ticks apart.
const fs::path kWaltz = fs::path(SONAVEL_SCORE_TEST_DATA) / "waltz_ties.mid";
constexpr int kWaltzEvents = 19;
// The file dialogs' kind button of song files (MIDI files: kFirstKindButton).
constexpr int kSongKindButton = kFirstKindButton + 2;
const std::string kUnnamed(20, '_');

// ---- Acting on the windows as a user does ---------------------------------------------

// Clicks a check box or radio button on its indicator.
void Tick(QWidget* dialog, int id) {
    auto* button = Control<QAbstractButton>(dialog, id);
    if (button == nullptr) {
        return;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect indicator = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
}

std::vector<std::string> ListTexts(QWidget* dialog, int id) {
    std::vector<std::string> out;
    if (auto* list = Control<QListWidget>(dialog, id)) {
        for (int i = 0; i < list->count(); ++i) {
            out.push_back(list->item(i)->text().toStdString());
        }
    }
    return out;
}

// Clicks the line of a list that reads `text`.
void ClickLine(QWidget* dialog, int id, const std::string& text) {
    auto* list = Control<QListWidget>(dialog, id);
    if (list == nullptr) {
        return;
    }
    const auto found = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.front()).center());
}

QString FieldText(QWidget* dialog, int id) {
    auto* field = Control<QLineEdit>(dialog, id);
    return field != nullptr ? field->text() : QString();
}

// The range dialog's from and to times (measure, beat, tick each).
void FillRange(QWidget* dialog, std::array<const char*, 6> values) {
    const int ids[] = {RangeDialog::kFromMeasureId, RangeDialog::kFromBeatId,
                       RangeDialog::kFromTickId,    RangeDialog::kToMeasureId,
                       RangeDialog::kToBeatId,      RangeDialog::kToTickId};
    for (std::size_t i = 0; i < values.size(); ++i) {
        Type(dialog, ids[i], values[i]);
    }
}

// Runs `act` on the modal dialog of template `id` once it is up. The act
// ends with the press that closes the dialog; a dialog still up after it is
// a failure, and is cancelled so that the test goes on.
void Act(int id, std::function<void(QWidget*)> act) {
    WhenDialogIsUp(id, [id, act = std::move(act)](QWidget* d) {
        act(d);
        if (d->isVisible()) {
            ADD_FAILURE() << "dialog " << id << " is still up";
            if (auto* dialog = qobject_cast<QDialog*>(d)) {
                dialog->done(2);
            }
        }
    });
}

// A track row as the program writes it for a track with default settings.
std::string Row(int number, const std::string& name, long events) {
    char text[160];
    std::snprintf(text, sizeof text, "%2d.\t%s\tNo\tNo\t  0\t  0\t  0\t%5ld       ", number,
                  name.c_str(), events);
    return text;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- The program as the desktop program wires it ---------------------------------------

class FlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterSequencerDialogViews();
        RegisterEventViews();
    }

    void SetUp() override {
        ViewDialog::ForgetPlaces();
        rig = std::make_unique<drivers::testing::DriverRig>();
        songs = rig->scratch() / "songs";
        fs::create_directories(songs);
        fs::copy_file(kWaltz, songs / "waltz_ties.mid");
        support::SetMessageBoxPort(&boxPort);

        ProgramPorts ports;
        ports.fader = &fader;
        ports.mapper = &mapper;
        ports.shell = &shell;
        // The desktop's file dialogs and meter boxes on a host whose window
        // timer never fires by itself: the test ticks the window on the
        // virtual clock.
        program = std::make_unique<SequencerProgram>(
            host.withFiles(files).withProgress(progress).withMessageBoxes(boxPort), ports);
        MainWindowOptions options;
        options.screenHeight = 768;
        window = std::make_unique<MainWindow>(*program, options);
        SetSequencerHelpWindow(program->window());
        auto* events = new EventListWindow(*program);
        window->setEventListView(events);
        QObject::connect(events, &EventListWindow::changed, window.get(), &MainWindow::refresh);
        QObject::connect(window.get(), &MainWindow::refreshed, events, [this, events] {
            if (program->eventList().shown()) {
                events->refresh();
            }
        });
        ASSERT_EQ(program->Start(), 0);
        rig->Pump();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isVisible());
    }

    void TearDown() override {
        window.reset();
        program.reset();
        SetSequencerHelpWindow(0);
        support::SetMessageBoxPort(nullptr);
        rig.reset();
    }

    void Menu(int id) { window->mainMenu().action(id)->trigger(); }

    // File Open: the folder's name typed and Open pressed lists it, then the
    // file is clicked in the Files list and opened.
    void OpenThroughDialog(const std::string& name) {
        Act(kFileDialogTemplate, [this, name](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), "Choose a File to Open");
            Type(d, kFileNameFieldId, songs.c_str());
            Press(d, support::ui::kOpenButtonId);
            EXPECT_EQ(Control<QLabel>(d, support::ui::kDirectoryTextId)->text().toStdString(),
                      songs.string());
            // The kind of the file: its button lists the files of that kind.
            const bool song = name.ends_with(".rcd");
            Tick(d, song ? kSongKindButton : kFirstKindButton);
            ClickLine(d, support::ui::kFilesListId, name);
            EXPECT_EQ(FieldText(d, kFileNameFieldId).toStdString(), name);
            Press(d, support::ui::kOpenButtonId);
        });
        Menu(cmd::kOpen);
        EXPECT_EQ(window->windowTitle().toStdString(), "Sonavel Plus Reelcord 3.0 - " + name);
    }

    // Save As: a plain name typed; the checked kind's extension is added.
    void SaveThroughDialog(const std::string& typed) {
        Act(kFileDialogTemplate, [typed](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), "Save As");
            EXPECT_TRUE(Control<QRadioButton>(d, kSongKindButton)->isChecked())
                << "the sequencer writes song files";
            Type(d, kFileNameFieldId, typed.c_str());
            Press(d, support::ui::kSaveButtonId);
        });
    }

    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int t = 0; t < kTrackRows; ++t) {
            out.push_back(program->TrackRow(t));
        }
        return out;
    }

    // The event list of the current track as its window shows it, opened with
    // a double click on the row and left with the Back button.
    std::vector<std::string> EventLines() {
        TrackListView* list = window->trackList();
        const QPoint row = list->visualItemRect(list->item(program->currentTrack())).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        EXPECT_TRUE(program->eventList().shown());
        EXPECT_TRUE(window->control(ctl::kEventList)->isVisible());
        std::vector<std::string> lines = program->eventList().lines();
        QTest::mouseClick(window->control(ctl::kBackButton), Qt::LeftButton);
        EXPECT_FALSE(program->eventList().shown());
        return lines;
    }

    // Moves the virtual clock one timer period at a time, ticking the window
    // as its timer would.
    void Run(int periods) {
        for (int i = 0; i < periods; ++i) {
            rig->Advance(kTimerPeriodMs);
            window->tick();
        }
    }

    support::ui::QtMessageBoxPort boxPort;
    BoxAnswerer boxes;
    support::ui::QtDialogPort dialogs;
    support::HeadlessHost host;
    support::ui::QtFileChoicePort files;
    support::ui::QtProgressPort progress{0};
    QtFaderPort fader;
    QtMapperLauncher mapper;
    QtShellPort shell;
    std::unique_ptr<drivers::testing::DriverRig> rig;
    fs::path songs;
    std::unique_ptr<SequencerProgram> program;
    std::unique_ptr<MainWindow> window;
};

// One note of the edited track: time, duration, key, velocity.
struct Note {
    std::uint32_t time, duration;
    int key, velocity;
};

// The waltz after the flow's edits: measure 2 (ticks 360-719) cut; its three
// notes pasted at measure 8 three times, each repeat on the next measure
// start after the one before (2520, 3240, 3960); the chords of measures 3 and
// 6 quantized to sixteenths (842 and 845 onto 840, 1802 and 1805 onto 1800);
// the triplet of measure 6, outside the quantized range, left alone.
const Note kEdited[] = {
    {120, 120, 69, 80},   {240, 120, 72, 80},   {840, 240, 65, 80},   {840, 238, 69, 80},
    {840, 235, 72, 80},   {1080, 90, 70, 105},  {1170, 30, 69, 80},   {1200, 120, 67, 80},
    {1320, 480, 65, 80},  {1800, 120, 60, 105}, {1800, 118, 64, 105}, {1800, 115, 67, 105},
    {2040, 40, 69, 80},   {2080, 40, 70, 80},   {2120, 40, 72, 80},   {2160, 240, 74, 105},
    {2520, 180, 77, 105}, {2700, 60, 76, 80},   {2760, 240, 74, 80},  {3240, 180, 77, 105},
    {3420, 60, 76, 80},   {3480, 240, 74, 80},  {3960, 180, 77, 105}, {4140, 60, 76, 80},
    {4200, 240, 74, 80},
};

// Milliseconds from the song's start to `tick`: 96 quarters a minute, 192
// from the tempo change at measure 8 (tick 2520). The driver counts a beat as
// 60000 / tempo whole milliseconds (625 and 312).
double MsAt(std::uint32_t tick) {
    constexpr std::uint32_t kChange = 2520;
    const double slow = (60000 / 96) / 120.0;
    const double fast = (60000 / 192) / 120.0;
    return tick <= kChange ? tick * slow : kChange * slow + (tick - kChange) * fast;
}

TEST_F(FlowTest, AMidiFileIsEditedPlayedSavedAndReadBack) {
    ASSERT_TRUE(program->playEnabled());

    // ---- File Open of the MIDI file -----------------------------------------------------
    OpenThroughDialog("waltz_ties.mid");
    EXPECT_EQ(program->TrackRow(0), Row(1, "Waltz with ties", kWaltzEvents));
    for (int t = 1; t < kTrackRows; ++t) {
        EXPECT_EQ(program->TrackRow(t), Row(t + 1, kUnnamed, 0)) << t;
    }
    // What the list paints of the row: the name and the count at their stops.
    const std::vector<RowCell> cells =
        RowCells(program->TrackRow(0), QFontMetrics(window->trackList()->font()));
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells[1].text, "Waltz with ties");
    EXPECT_EQ(cells[7].text.trimmed(), QString::number(kWaltzEvents));
    EXPECT_EQ(qobject_cast<QLabel*>(window->control(ctl::kTempoText))->text(), "96");

    // ---- Edit Cut: measure 2 through the range dialog -----------------------------------
    Act(RangeDialog::kDialogId, [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Cut Notes");
        FillRange(d, {"2", "1", "0", "2", "3", "119"});
        Press(d, 1);
    });
    Menu(cmd::kCut);
    EXPECT_EQ(program->TrackRow(0), Row(1, "Waltz with ties", kWaltzEvents - 3));

    // ---- Edit Paste at measure 8, three repeats aligned on measures --------------------
    Act(PasteDialog::kDialogId, [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Enter A Time to Paste To");
        Type(d, PasteDialog::kMeasureId, "8");
        Type(d, PasteDialog::kBeatId, "1");
        Type(d, PasteDialog::kTickId, "0");
        Type(d, PasteDialog::kRepeatsId, "3");
        Tick(d, PasteDialog::kAlignId);
        EXPECT_TRUE(Control<QCheckBox>(d, PasteDialog::kAlignId)->isChecked());
        Press(d, 1);
    });
    Menu(cmd::kPaste);
    EXPECT_EQ(program->TrackRow(0), Row(1, "Waltz with ties", kWaltzEvents - 3 + 9));

    // ---- Edit Quantize: measures 3 to 6 (its first beat) to sixteenths ----------------
    Act(RangeDialog::kDialogId, [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Quantize Notes");
        EXPECT_EQ(FieldText(d, RangeDialog::kFromMeasureId).toInt(), 2)
            << "the range dialog starts from the last range";
        FillRange(d, {"3", "1", "0", "6", "1", "119"});
        Act(QuantizeDialog::kDialogId, [](QWidget* q) {
            Tick(q, QuantizeDialog::kWholeId + 4); // Sixteenth
            EXPECT_TRUE(Control<QRadioButton>(q, QuantizeDialog::kWholeId + 4)->isChecked());
            QTest::keyClick(Control<QScrollBar>(q, QuantizeDialog::kWindowId), Qt::Key_Home);
            EXPECT_EQ(Control<QLabel>(q, QuantizeDialog::kWindowTextId)->text(), "0");
            Press(q, 1);
        });
        Press(d, 1);
    });
    Menu(cmd::kQuantize);

    // ---- Tempo Map: Add, the entry dialog, OK ------------------------------------------
    Act(TempoMapDialog::kDialogId, [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Tempo Map");
        EXPECT_EQ(ListTexts(d, TempoMapDialog::kListId),
                  std::vector<std::string>{"0001 : 001 : 000                    96"});
        Act(TempoEntryDialog::kDialogId, [](QWidget* e) {
            EXPECT_EQ(e->windowTitle(), "Enter A Time and Tempo");
            EXPECT_EQ(FieldText(e, TempoEntryDialog::kTempoId), "96");
            Type(e, TempoEntryDialog::kMeasureId, "8");
            Type(e, TempoEntryDialog::kBeatId, "1");
            Type(e, TempoEntryDialog::kTickId, "0");
            Type(e, TempoEntryDialog::kTempoId, "192");
            Press(e, 1);
        });
        Press(d, TempoMapDialog::kAddId);
        EXPECT_EQ(ListTexts(d, TempoMapDialog::kListId),
                  (std::vector<std::string>{"0001 : 001 : 000                    96",
                                            "0008 : 001 : 000                    192"}));
        Press(d, 1);
    });
    Menu(cmd::kTempoMap);

    // The song now holds exactly the edited notes (equal times in any order).
    std::vector<EventRecord> edited = Events(program->song(), 0);
    ASSERT_TRUE(sequencer::test::checkInvariants(program->song(), 0));
    ASSERT_EQ(edited.size(), std::size(kEdited));
    std::vector<EventRecord> byKey = edited;
    std::stable_sort(byKey.begin(), byKey.end(), [](const EventRecord& a, const EventRecord& b) {
        return std::tie(a.time, a.data1) < std::tie(b.time, b.data1);
    });
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        const Note& n = kEdited[i];
        EXPECT_EQ(byKey[i],
                  (EventRecord{n.time, n.duration, kNoteKind, 0, static_cast<std::uint8_t>(n.key),
                               static_cast<std::uint8_t>(n.velocity)}))
            << "note " << i;
    }

    // ---- Play to the end on the virtual clock -------------------------------------------
    QTest::mouseClick(window->control(cmd::kPlay), Qt::LeftButton);
    ASSERT_TRUE(program->running());
    for (int i = 0; i < 400 && program->running(); ++i) {
        Run(1);
    }
    EXPECT_FALSE(program->running()) << "the song ends by itself";
    QTest::mouseClick(window->control(cmd::kRewind), Qt::LeftButton);

    // ---- Save As: a plain name; the song kind's extension is added -----------------------
    SaveThroughDialog("edited");
    Menu(cmd::kSaveAs);
    const fs::path saved = songs / "edited.rcd";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(window->windowTitle().toStdString(), "Sonavel Plus Reelcord 3.0 - edited.rcd");
    const std::vector<std::string> savedRows = Rows();
    const std::vector<std::string> savedLines = EventLines();
    ASSERT_FALSE(savedLines.empty());
    const auto savedTempo = MapEntries<TempoReader, TempoEntry>(program->song());
    ASSERT_EQ(savedTempo.size(), 2u);
    EXPECT_EQ(savedTempo[1].time, 2520u);
    EXPECT_EQ(savedTempo[1].tempo, 192);
    const auto savedMeter = MapEntries<MeterReader, MeterEntry>(program->song());

    // ---- File New, then the saved file read back ---------------------------------------
    Menu(cmd::kNew);
    EXPECT_EQ(window->windowTitle().toStdString(), "Sonavel Plus Reelcord 3.0 - unnamed.rcd");
    EXPECT_EQ(program->TrackRow(0), Row(1, kUnnamed, 0));

    OpenThroughDialog("edited.rcd");
    EXPECT_EQ(Rows(), savedRows);
    EXPECT_EQ(Events(program->song(), 0), edited);
    EXPECT_EQ(EventLines(), savedLines);
    const auto readTempo = MapEntries<TempoReader, TempoEntry>(program->song());
    ASSERT_EQ(readTempo.size(), savedTempo.size());
    for (std::size_t i = 0; i < readTempo.size(); ++i) {
        EXPECT_EQ(readTempo[i].time, savedTempo[i].time);
        EXPECT_EQ(readTempo[i].tempo, savedTempo[i].tempo);
    }
    const auto readMeter = MapEntries<MeterReader, MeterEntry>(program->song());
    ASSERT_EQ(readMeter.size(), savedMeter.size());
    EXPECT_EQ(readMeter[0].beatsPerMeasure, 3);
    EXPECT_EQ(readMeter[0].beatSize, 4);

    // Nothing changed since the file was read: closing asks nothing.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(program->closed());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();

    // ---- What sounded: every edited note, at its time under the tempo map -------------
    program->End();
    std::vector<std::pair<double, int>> sounded; // ms, key
    for (const auto& line : drivers::testing::WithStatus(rig->Finish(), 0x90, 0x9F)) {
        if (line.bytes.size() == 3 && line.bytes[2] != 0) {
            sounded.emplace_back(line.ms, line.bytes[1]);
        }
    }
    ASSERT_EQ(sounded.size(), std::size(kEdited));
    std::stable_sort(sounded.begin(), sounded.end());
    const double start = sounded.front().first - MsAt(kEdited[0].time);
    for (std::size_t i = 0; i < sounded.size(); ++i) {
        EXPECT_EQ(sounded[i].second, kEdited[i].key) << "note " << i;
        // Each driver tick lands on the 2 ms timer callback at or after it.
        EXPECT_NEAR(sounded[i].first - start, MsAt(kEdited[i].time), 3.0)
            << "note " << i << " at tick " << kEdited[i].time;
    }
}

// Dialogs cancelled change nothing, so New and the close ask nothing; after an
// edit the close asks message 8, Cancel keeps the window, and Yes saves. The
// song came from a MIDI file, so Save asks for the song file's name and the
// MIDI file stays as it was.
TEST_F(FlowTest, CloseAsksToSaveOnlyAfterAChange) {
    const std::string midi = Slurp(songs / "waltz_ties.mid");
    OpenThroughDialog("waltz_ties.mid");
    Act(RangeDialog::kDialogId, [](QWidget* d) { Press(d, 2); });
    Menu(cmd::kCut);
    Act(TempoMapDialog::kDialogId, [](QWidget* d) { Press(d, 2); });
    Menu(cmd::kTempoMap);
    EXPECT_EQ(program->TrackRow(0), Row(1, "Waltz with ties", kWaltzEvents));
    Menu(cmd::kNew);
    EXPECT_TRUE(boxes.texts.empty());

    OpenThroughDialog("waltz_ties.mid");
    Act(RangeDialog::kDialogId, [](QWidget* d) {
        FillRange(d, {"1", "1", "0", "1", "3", "119"});
        Press(d, 1);
    });
    Menu(cmd::kCut);
    EXPECT_EQ(program->TrackRow(0), Row(1, "Waltz with ties", kWaltzEvents - 2));

    boxes.answer(support::IDCANCEL);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(program->closed());

    boxes.answer(support::IDYES);
    SaveThroughDialog("after-cut");
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(program->closed());
    EXPECT_EQ(boxes.texts, std::vector<std::string>(2, MessageText(8)));
    EXPECT_TRUE(boxes.unexpected.empty());
    EXPECT_TRUE(fs::exists(songs / "after-cut.rcd"));
    EXPECT_TRUE(Slurp(songs / "waltz_ties.mid") == midi) << "the MIDI file was overwritten";
}

// Where a dialog opened: its frame against the main window's and the screen's.
struct Placement {
    QRect frame;
    QRect screen;
};

Placement PlacementOf(QWidget* d) {
    const QScreen* screen = d->screen();
    return {d->frameGeometry(), screen != nullptr ? screen->availableGeometry() : QRect()};
}

TEST_F(FlowTest, TheRangeDialogsOpenCentredOnTheWindowAndWhollyOnTheScreen) {
    OpenThroughDialog("waltz_ties.mid");
    const QRect screen = window->screen()->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // The window in the screen's middle, then pushed against its corners.
    const QPoint corners[] = {screen.center() - QPoint(size.width() / 2, size.height() / 2),
                              screen.topLeft(),
                              screen.bottomRight() - QPoint(size.width() / 2, size.height() / 2)};
    for (const QPoint& at : corners) {
        window->move(at);
        QCoreApplication::processEvents();
        const QRect main = window->frameGeometry();
        std::vector<std::pair<std::string, Placement>> seen;
        auto note = [&seen](const char* what) {
            return [&seen, what](QWidget* d) {
                seen.emplace_back(what, PlacementOf(d));
                Press(d, 2);
            };
        };
        Act(RangeDialog::kDialogId, note("Cut"));
        Menu(cmd::kCut);
        Act(RangeDialog::kDialogId, [&seen](QWidget* d) {
            seen.emplace_back("Copy", PlacementOf(d));
            FillRange(d, {"1", "1", "0", "1", "3", "119"});
            Press(d, 1);
        });
        Menu(cmd::kCopy);
        Act(PasteDialog::kDialogId, note("Paste"));
        Menu(cmd::kPaste);
        Act(RangeDialog::kDialogId, [&seen](QWidget* d) {
            seen.emplace_back("Quantize range", PlacementOf(d));
            Act(QuantizeDialog::kDialogId, [&seen](QWidget* q) {
                seen.emplace_back("Quantize", PlacementOf(q));
                Press(q, 2);
            });
            Press(d, 1);
        });
        Menu(cmd::kQuantize);
        ASSERT_EQ(seen.size(), 5u);
        for (const auto& [what, place] : seen) {
            EXPECT_TRUE(place.screen.contains(place.frame))
                << what << " at " << at.x() << "," << at.y() << ": " << place.frame.x() << ","
                << place.frame.y() << " " << place.frame.width() << "x" << place.frame.height();
            // Centred over the window, unless that would leave the screen.
            QRect centred = place.frame;
            centred.moveCenter(main.center());
            // Over the window in the screen's middle every dialog fits centred.
            EXPECT_TRUE(&at != &corners[0] || place.screen.contains(centred)) << what;
            if (place.screen.contains(centred)) {
                EXPECT_LE((place.frame.center() - main.center()).manhattanLength(), 2)
                    << what << " at " << at.x() << "," << at.y();
            }
        }
    }
    EXPECT_TRUE(boxes.unexpected.empty());
}

TEST_F(FlowTest, TheEventListTopicNamesTheButtonUnderTheList) {
    std::ifstream in(std::string(SONAVEL_TEST_MANUAL_DIR) + "/sequencer-event-list.md");
    const std::string topic{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::smatch found;
    ASSERT_TRUE(std::regex_search(
        topic, found, std::regex(R"(\*\*([^*]+)\*\* button[^.]*returns to the track list)")))
        << "the topic names the button that returns to the track list";
    // That word is the picture the window's button shows.
    const int id = support::ui::KitPictureId(found[1].str());
    EXPECT_EQ(id, ctl::kBackButton) << found[1].str();
    EXPECT_EQ(support::ui::K3GETBITMAPSIZE(window->control(ctl::kBackButton)),
              support::ui::KitPictureSize(id));
}

} // namespace
} // namespace sequencer::ui::test
