#include "sequencer/ui/map_dialog_views.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace sequencer::ui {
namespace {

using support::ui::K3Button;
using support::ui::K3Dialog;

// A list line as shown: tabs expanded to stops every 8 characters (the model's
// text stays in the item's UserRole).
QString Shown(const std::string& line) {
    QString out;
    for (const char c : line) {
        if (c == '\t') {
            do {
                out += QLatin1Char(' ');
            } while (out.size() % 8 != 0);
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

// The entry dialog a map dialog's Add and Edit open.
TempoEntryDialog EntryFor(TempoMapDialog& map) {
    return TempoEntryDialog(map.song(), map.window());
}
MeterEntryDialog EntryFor(MeterMapDialog& map) {
    return MeterEntryDialog(map.window());
}

// Runs an entry view modally over the map dialog; true when it closed with OK.
bool RunEntry(std::unique_ptr<K3Dialog> entry) {
    QPointer<K3Dialog> guard(entry.get());
    const int result = entry->exec();
    if (guard.isNull()) {
        (void)entry.release(); // its owner took it along
        return false;
    }
    return result == 1;
}

// The part of the map dialog's view that does not depend on the map's kind.
// `Map` is TempoMapDialog or MeterMapDialog, `Entry` its entry dialog.
template <class Map, class Entry>
std::unique_ptr<K3Dialog>
MakeMapView(Map& map, support::DialogModel& model, QWidget* owner, std::string_view caption,
            std::function<std::unique_ptr<K3Dialog>(Entry&, QWidget*)> makeEntry,
            std::function<void()> closing) {
    auto view = std::make_unique<ViewDialog>(owner, Map::kDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(ViewText(caption));
    auto* list = new QListWidget(d);
    list->setObjectName(QString::number(Map::kListId));
    list->setFont(QFont(QStringLiteral("monospace")));
    list->setMinimumSize(300, 160);

    // The list follows the model's lines and selection.
    const auto refresh = [list, &map] {
        const QSignalBlocker quiet(list);
        list->clear();
        for (const std::string& line : map.lines()) {
            auto* item = new QListWidgetItem(Shown(line), list);
            item->setData(Qt::UserRole, QString::fromStdString(line));
        }
        list->setCurrentRow(map.selection());
    };
    refresh();
    QObject::connect(list, &QListWidget::currentRowChanged, d, [&map](int row) {
        if (row >= 0) {
            map.Select(row);
        }
    });

    // Add and Edit: the entry dialog from the selected entry, then the change.
    const auto change = [d, &map, makeEntry, refresh](bool edit) {
        Entry entry = EntryFor(map);
        if (map.PrepareEntry(entry) && RunEntry(makeEntry(entry, d))) {
            if (edit) {
                map.Edit(entry.result());
            } else {
                map.Add(entry.result());
            }
        }
        if (map.closed()) {
            d->done(2);
            return;
        }
        refresh();
    };
    const auto remove = [d, &map, refresh] {
        map.Delete();
        if (map.closed()) {
            d->done(2);
            return;
        }
        refresh();
    };
    QObject::connect(list, &QListWidget::itemDoubleClicked, d, [change] { change(true); });

    auto* side = new QVBoxLayout;
    const struct {
        int id;
        const char* label;
    } actions[] = {{Map::kAddId, "&Add"}, {Map::kEditId, "&Edit"}, {Map::kDeleteId, "&Delete"}};
    for (const auto& a : actions) {
        K3Button* b = d->addButton(a.id, QString::fromLatin1(a.label), false);
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch();
    QObject::connect(d, &K3Dialog::buttonPressed, d, [change, remove](int id) {
        if (id == Map::kAddId) {
            change(false);
        } else if (id == Map::kEditId) {
            change(true);
        } else if (id == Map::kDeleteId) {
            remove();
        }
    });
    QObject::connect(d, &QDialog::finished, d, [closing](int) {
        if (closing) {
            closing();
        }
    });

    auto* top = new QHBoxLayout;
    top->addWidget(list);
    top->addLayout(side);
    auto* column = new QVBoxLayout(d);
    column->addLayout(top);
    d->addOkCancelHelp(column, [&model] { return model.ok(); });
    list->setFocus();
    return view;
}

// An entry dialog: a grid of number fields with spins over the entry's
// fields; OK runs the entry's Ok().
struct EntryRow {
    const char* label;
    NumberField& field;
};

template <class Entry>
std::unique_ptr<K3Dialog> MakeEntryView(Entry& entry, QWidget* owner,
                                        std::initializer_list<EntryRow> rows) {
    auto view = std::make_unique<ViewDialog>(owner, Entry::kDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(ViewText(Entry::kCaption));
    auto* grid = new QGridLayout;
    int row = 0;
    for (const EntryRow& r : rows) {
        const int spinId = r.field.spinId;
        AddNumberRow(d, grid, row++, QString::fromLatin1(r.label), r.field.text, r.field.id, spinId,
                     [&entry, spinId](bool up) { entry.Spin(spinId, up); });
    }
    auto* column = new QVBoxLayout(d);
    column->addLayout(grid);
    d->addOkCancelHelp(
        column, [&entry] { return entry.Ok(); }, &entry.focus);
    d->focusControl(entry.focus);
    return view;
}

} // namespace

std::unique_ptr<K3Dialog> MakeTempoEntryView(TempoEntryDialog& entry, QWidget* owner) {
    return MakeEntryView(entry, owner,
                         {{"&Measure", entry.measure},
                          {"&Beat", entry.beat},
                          {"&Tick", entry.tick},
                          {"T&empo", entry.tempo}});
}

std::unique_ptr<K3Dialog> MakeMeterEntryView(MeterEntryDialog& entry, QWidget* owner) {
    return MakeEntryView(entry, owner,
                         {{"&Measure", entry.measure},
                          {"&Beats per measure", entry.beats},
                          {"Beat &size", entry.beatSize}});
}

std::unique_ptr<K3Dialog> MakeTempoMapView(TempoMapModel& model, QWidget* owner) {
    return MakeMapView<TempoMapDialog, TempoEntryDialog>(
        model.dialog, model, owner, TempoMapDialog::kCaption, MakeTempoEntryView, {});
}

std::unique_ptr<K3Dialog> MakeMeterMapView(MeterMapModel& model, QWidget* owner) {
    MeterMapDialog& map = model.dialog;
    return MakeMapView<MeterMapDialog, MeterEntryDialog>(
        map, model, owner, MeterMapDialog::kCaption, MakeMeterEntryView, [&map] { map.Close(); });
}

} // namespace sequencer::ui
