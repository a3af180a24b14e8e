#pragma once
// What the sequencer's dialog views share: a dialog that reopens where the user
// last left it, number fields bound to a model's text, spins that step the
// model and show its new text, scroll bars bound to a ScrollField, the OK
// button that runs the model's checks, and Help. Views only show the model and
// forward the user's input to it; every decision is the model's.
// GUI thread only.

#include "platform/win_types.h"
#include "support/dialog_field.h"
#include "support/dialog_port.h"
#include "support/ui/k3_controls.h"

#include <QLineEdit>
#include <QScrollBar>
#include <functional>
#include <string>

class QGridLayout;
class QLabel;
class QBoxLayout;

namespace sequencer {
struct ScrollField;
}

namespace sequencer::ui {

using support::NumberField;

// The window that hears the dialogs' Help (UM_HELPREQUEST); 0: Help does nothing.
void SetSequencerHelpWindow(platform::HWND window);
platform::HWND SequencerHelpWindow();

// A view's dialog. With a place key, it opens where the user last left a dialog
// of that key (while the program runs); the first time it is centred over its
// owner. Either way it is kept wholly on the screen it opens on (as far as it
// fits).
class ViewDialog : public support::ui::K3Dialog {
    Q_OBJECT
public:
    ViewDialog(QWidget* owner, int templateId, int placeKey = 0);
    // Tests: forget every remembered place.
    static void ForgetPlaces();

    // Adds the OK (1), Cancel (2) and Help (8) buttons in a row under `column`.
    // OK runs `check`: Accepted closes with 1, Failed with 2, Rejected keeps
    // the dialog and puts the focus on the control named `*focus` (when given).
    void addOkCancelHelp(QBoxLayout* column, std::function<support::DialogCheck()> check,
                         const int* focus = nullptr);

    // Moves the focus to control `id` and selects its text.
    void focusControl(int id);
    // Ends the dialog, remembering its place.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void keepOnScreen();
    int placeKey_;
};

// A line edit named `id` that shows `text` and writes every edit back to it.
// `text` must outlive the edit.
QLineEdit* BindText(QWidget* parent, int id, std::string& text);

// A spin named `spinId` (or "<id>.spin" when the model addresses it by the
// field's id `fieldId`) whose steps call `step` and then show the field's text
// again.
support::ui::K3Spin* BindSpin(QWidget* parent, int spinId, int fieldId, QLineEdit* field,
                              const std::string& text, std::function<void(bool up)> step);

// A labelled number field of `parent` with its spin in one row of `grid`.
QLineEdit* AddNumberRow(QWidget* parent, QGridLayout* grid, int row, const QString& label,
                        std::string& text, int fieldId, int spinId,
                        std::function<void(bool up)> step);

// A horizontal scroll bar named after `field.id` over the field's range with
// page step `pageStep`; each move sets the field (which holds it within the
// range) and then calls `shown` to refresh the value text.
QScrollBar* BindScroll(QWidget* parent, ScrollField& field, int pageStep,
                       std::function<void()> shown);

QString ViewText(std::string_view s);

} // namespace sequencer::ui
