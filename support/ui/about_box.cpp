#include "support/ui/about_box.h"

#include "support/string_table.h"
#include "support/ui/small_dialog_rules.h"

#include <QPointer>
#include <QVBoxLayout>

namespace support::ui {
namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

AboutBox::AboutBox(QWidget* owner, int program) : K3Dialog(owner, kAboutTemplate) {
    setWindowTitle(text(kSharedCaption));
    auto* title = new K3Static(kAboutTitleId, text(LoadK3String(program)), this);
    QFont heading = title->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    title->setFont(heading);
    auto* version = new K3Static(kAboutVersionId, QStringLiteral("Version 3.0"), this);
    auto* suite = new K3Static(kAboutSuiteId, QStringLiteral("A MIDI music suite for Linux"), this);
    K3Button* ok = addButton(1, QStringLiteral("&Ok"));
    ok->setDefault(true);
    auto* column = new QVBoxLayout(this);
    for (QWidget* line : {static_cast<QWidget*>(title), static_cast<QWidget*>(version),
                          static_cast<QWidget*>(suite)}) {
        column->addWidget(line, 0, Qt::AlignHCenter);
    }
    column->addSpacing(8);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    setMinimumWidth(280);
}

int RunAboutBox(QWidget* owner, int program) {
    QPointer<AboutBox> box = new AboutBox(owner, program);
    box->exec();
    delete box.data();
    return 1;
}

} // namespace support::ui
