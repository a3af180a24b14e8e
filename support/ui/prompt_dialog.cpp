/*
 * Builds the one-line prompt and runs it modally. The constructor lays out, in a column, the
 * prompt, the length-limited field and a row of Ok, Cancel and Help buttons. RunPrompt copies the
 * field back into the caller's buffer only when Ok ended the dialog.
 */
#include "support/ui/prompt_dialog.h"

#include "support/ui/small_dialog_rules.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace support::ui {

PromptDialog::PromptDialog(QWidget* owner, const QString& prompt, const QString& text, int size)
    : K3Dialog(owner, kPromptTemplate), field_(new QLineEdit(this)) {
    setWindowTitle(
        QString::fromUtf8(kSharedCaption.data(), static_cast<qsizetype>(kSharedCaption.size())));
    auto* promptLine = new K3Static(kPromptTextId, prompt, this);
    field_->setObjectName(QString::number(kPromptEditId));
    // This leaves room for the caller's terminator: a size of 10 allows 9 characters, and a size
    // of 0 or less allows 0.
    field_->setMaxLength(PromptLimit(size));
    field_->setText(text);
    field_->setMinimumWidth(260);

    auto* buttons = new QHBoxLayout;
    K3Button* ok = addButton(1, QStringLiteral("&Ok"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(addButton(2, QStringLiteral("&Cancel")));
    buttons->addWidget(addButton(kHelpButtonId, QStringLiteral("&Help")));
    auto* column = new QVBoxLayout(this);
    column->addWidget(promptLine);
    column->addWidget(field_);
    column->addLayout(buttons);
    field_->setFocus();
}

bool RunPrompt(QWidget* owner, const std::string& prompt, std::string& buffer, int size,
               const std::function<void()>& help) {
    QPointer<PromptDialog> box = new PromptDialog(owner, QString::fromStdString(prompt),
                                                  QString::fromStdString(buffer), size);
    if (help) {
        QObject::connect(box, &K3Dialog::helpRequested, box, help);
    }
    const int result = box->exec();
    // The owner may have been destroyed during exec() and taken the dialog with it; the answer is
    // then false and the buffer is left as it was.
    if (box.isNull()) {
        return false;
    }
    // 1 is the id given to the Ok button in the constructor.
    const bool ok = result == 1;
    if (ok) {
        buffer = box->field()->text().toStdString();
    }
    // The dialog is deleted here rather than left to its owner, which would otherwise keep one
    // hidden dialog per call.
    delete box.data();
    return ok;
}

} // namespace support::ui
