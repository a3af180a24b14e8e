/*
 * Registers a view factory for each sequencer dialog template with the support library's registry.
 * For builds each factory with a check on the model's dynamic type, so another model type under
 * the same id gets no view. Template 900 gets a combined factory that tries the tempo map view
 * first and then the meter map view.
 */
#include "sequencer/ui/dialog_views.h"

#include "sequencer/ui/ask_time_view.h"
#include "sequencer/ui/edit_dialog_views.h"
#include "sequencer/ui/map_dialog_views.h"
#include "sequencer/ui/range_dialog_view.h"
#include "sequencer/ui/track_settings_view.h"
#include "support/ui/dialog_views.h"

namespace sequencer::ui {
namespace {

using support::ui::K3Dialog;

// A factory for the views of one model type; another model under the same
// template id gets no view (the port then cancels it).
template <class Model>
support::ui::DialogViewFactory For(std::unique_ptr<K3Dialog> (*make)(Model&, QWidget*)) {
    return [make](support::DialogModel& model, QWidget* owner) -> std::unique_ptr<K3Dialog> {
        // dynamic_cast yields null for any other model type, and the factory then returns null as
        // well.
        auto* typed = dynamic_cast<Model*>(&model);
        return typed == nullptr ? nullptr : make(*typed, owner);
    };
}

} // namespace

void RegisterSequencerDialogViews() {
    support::ui::RegisterDialogView(TrackSettingsDialog::kDialogId, For(&MakeTrackSettingsView));
    support::ui::RegisterDialogView(kAskTimeDialogId, For(&MakeAskTimeView));
    support::ui::RegisterDialogView(PasteDialog::kDialogId, For(&MakePasteView));
    support::ui::RegisterDialogView(RangeDialog::kDialogId, For(&MakeRangeDialogView));
    support::ui::RegisterDialogView(QuantizeDialog::kDialogId, For(&MakeQuantizeView));
    support::ui::RegisterDialogView(LengthDialog::kDialogId, For(&MakeLengthView));
    // The two map dialogs share template 900.
    const auto tempo = For(&MakeTempoMapView);
    const auto meter = For(&MakeMeterMapView);
    support::ui::RegisterDialogView(
        TempoMapDialog::kDialogId,
        [tempo, meter](support::DialogModel& model, QWidget* owner) -> std::unique_ptr<K3Dialog> {
            // The tempo factory returns null unless the model is the tempo map's type, so the
            // meter factory is asked only in that case.
            if (auto view = tempo(model, owner)) {
                return view;
            }
            return meter(model, owner);
        });
}

} // namespace sequencer::ui
