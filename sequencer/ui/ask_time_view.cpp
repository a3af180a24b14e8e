/*
 * Builds the time entry dialog's view over an AskTimeModel and remembers its place under
 * kAskTimeDialogId. Three rows bind the measure, beat and tick text, each spin calls the model's
 * Spin with that spin's own id, and OK runs model.ok().
 */
#include "sequencer/ui/ask_time_view.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace sequencer::ui {

std::unique_ptr<support::ui::K3Dialog> MakeAskTimeView(AskTimeModel& model, QWidget* owner) {
    AskTimeDialog& time = model.dialog;
    auto view = std::make_unique<ViewDialog>(owner, kAskTimeDialogId, kAskTimeDialogId);
    ViewDialog* d = view.get();
    d->setWindowTitle(
        ViewText(time.title.empty() ? kAskTimeCaption : std::string_view(time.title)));
    auto* grid = new QGridLayout;
    const struct {
        const char* label;
        NumberField& field;
    } rows[] = {{"&Measure", time.measure}, {"&Beat", time.beat}, {"&Tick", time.tick}};
    int row = 0;
    for (const auto& r : rows) {
        const int spinId = r.field.spinId;
        AddNumberRow(d, grid, row++, QString::fromLatin1(r.label), r.field.text, r.field.id, spinId,
                     [&time, spinId](bool up) { time.Spin(spinId, up); });
    }
    auto* column = new QVBoxLayout(d);
    column->addLayout(grid);
    d->addOkCancelHelp(column, [&model] { return model.ok(); });
    d->focusControl(AskTimeDialog::kMeasureId);
    return view;
}

} // namespace sequencer::ui
