/*
 * Builds the Sync Setting dialog and runs it modally. The constructor hides the buttons that the
 * capability bits rule out and checks the button for the current source. On OK it stores
 * SyncChoice in chosen_ before done(1); Cancel rejects and leaves chosen_ empty. RunSyncDialog
 * then turns an empty choice into the current source through SyncResult.
 */
#include "support/ui/sync_dialog.h"

#include "support/ui/small_dialog_rules.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace support::ui {

SyncDialog::SyncDialog(QWidget* owner, std::uint8_t current, platform::DWORD capabilities)
    : K3Dialog(owner, kSyncTemplate) {
    setWindowTitle(QStringLiteral("Sync Setting"));
    auto* internal = new K3RadioButton(kSyncInternalId, QStringLiteral("&Internal"), this);
    auto* external = new K3RadioButton(kSyncExternalId, QStringLiteral("&External"), this);
    auto* tape = new K3RadioButton(kSyncTapeId, QStringLiteral("&Tape"), this);
    const SyncButtons shown = SyncButtonsShown(capabilities);
    external->setVisible(shown.external);
    tape->setVisible(shown.tape);
    // The button is looked up by object name, which is the id written as decimal text.
    findChild<K3RadioButton*>(QString::number(SyncCheckedButton(current)))->setChecked(true);

    auto* buttons = new QHBoxLayout;
    // Id 1 is OK and id 2 is Cancel. Help is handled through helpRequested in RunSyncDialog, not
    // here.
    K3Button* ok = addButton(1, QStringLiteral("&Ok"), false);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(addButton(2, QStringLiteral("&Cancel"), false));
    buttons->addWidget(addButton(kHelpButtonId, QStringLiteral("&Help"), false));
    connect(this, &K3Dialog::buttonPressed, this, [this, tape, external](int id) {
        if (id == 1) {
            // Tape wins over External, and External wins over Internal.
            chosen_ = SyncChoice(tape->isChecked(), external->isChecked());
            done(1);
        } else if (id == 2) {
            reject();
        }
    });
    auto* column = new QVBoxLayout(this);
    column->addWidget(internal);
    column->addWidget(external);
    column->addWidget(tape);
    column->addLayout(buttons);
}

std::uint8_t RunSyncDialog(QWidget* owner, std::uint8_t current, platform::DWORD capabilities,
                           const std::function<void()>& help) {
    // The QPointer turns null if the dialog is deleted during exec, for example along with its
    // owner. chosen then stays empty and the answer is `current`.
    QPointer<SyncDialog> box = new SyncDialog(owner, current, capabilities);
    if (help) {
        QObject::connect(box, &K3Dialog::helpRequested, box, help);
    }
    box->exec();
    std::optional<std::uint8_t> chosen;
    if (!box.isNull()) {
        chosen = box->chosen();
        // The dialog is deleted here; otherwise it would live on as the owner's child until the
        // owner goes.
        delete box.data();
    }
    return SyncResult(chosen, current);
}

} // namespace support::ui
