#include "platform/help_viewer.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

namespace platform {
namespace {

QPointer<HelpViewer>& viewerSlot() {
    static QPointer<HelpViewer> viewer;
    return viewer;
}

int g_indexContext = 0;

// The viewer, made (with the manual loaded) on first use; nullptr when no
// manual can be found.
HelpViewer* viewer() {
    QPointer<HelpViewer>& slot = viewerSlot();
    if (slot.isNull()) {
        HelpManual manual;
        const std::string folder = FindManualFolder();
        if (folder.empty() || !manual.load(folder)) {
            std::fprintf(stderr, "help: no manual found (set SONAVEL_DOCS_DIR)\n");
            return nullptr;
        }
        // A top-level window of its own that goes when the user closes it.
        slot = new HelpViewer(std::move(manual));
        slot->setAttribute(Qt::WA_DeleteOnClose);
        slot->setIndexContext(g_indexContext);
    }
    return slot.data();
}

void present(HelpViewer* shown) {
    shown->show();
    shown->raise();
    shown->activateWindow();
}

} // namespace

HelpViewer::HelpViewer(HelpManual manual, QWidget* parent)
    : QWidget(parent), manual_(std::move(manual)), browser_(new QTextBrowser(this)),
      contents_(new QPushButton(QStringLiteral("&Contents"), this)),
      back_(new QPushButton(QStringLiteral("&Back"), this)),
      forward_(new QPushButton(QStringLiteral("&Forward"), this)) {
    setWindowTitle(QStringLiteral("Sonavel Plus Help"));
    resize(640, 520);
    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    contents_->setObjectName(QStringLiteral("contents"));
    back_->setObjectName(QStringLiteral("back"));
    forward_->setObjectName(QStringLiteral("forward"));
    back_->setShortcut(QKeySequence::Back);
    forward_->setShortcut(QKeySequence::Forward);
    for (QPushButton* button : {contents_, back_, forward_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    browser_->setObjectName(QStringLiteral("topic"));
    browser_->setOpenLinks(false);
    column->addWidget(browser_);

    connect(contents_, &QPushButton::clicked, this, &HelpViewer::showContents);
    connect(back_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(forward_, &QPushButton::clicked, this, [this] { step(1); });
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::followLink);
    updateButtons();
}

void HelpViewer::showTopic(const HelpTopic& topic) {
    if (current_ == &topic) {
        return;
    }
    // A new topic drops whatever lay ahead in the history, as a browser does.
    if (!history_.empty()) {
        history_.resize(at_ + 1);
    }
    history_.push_back(&topic);
    at_ = history_.size() - 1;
    display(topic);
}

void HelpViewer::showContents() {
    const HelpTopic* topic =
        indexContext_ != 0 ? manual_.topicFor(kManualHelpFile, indexContext_) : manual_.contents();
    if (topic != nullptr) {
        showTopic(*topic);
    }
}

void HelpViewer::step(int delta) {
    const auto target = static_cast<std::ptrdiff_t>(at_) + delta;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(history_.size())) {
        return;
    }
    at_ = static_cast<std::size_t>(target);
    display(*history_[at_]);
}

void HelpViewer::display(const HelpTopic& topic) {
    current_ = &topic;
    QFile file(QString::fromStdString(topic.path));
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        text = QString::fromStdString(
            TopicBody(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    } else {
        text = QStringLiteral("This topic cannot be read: ") + QString::fromStdString(topic.path);
    }
    browser_->document()->setBaseUrl(QUrl::fromLocalFile(QString::fromStdString(topic.path)));
    browser_->setMarkdown(text);
    setWindowTitle(QStringLiteral("Sonavel Plus Help - ") + QString::fromStdString(topic.title));
    updateButtons();
}

void HelpViewer::followLink(const QUrl& link) {
    if (!link.scheme().isEmpty() && link.scheme() != QStringLiteral("file")) {
        QDesktopServices::openUrl(link);
        return;
    }
    const QString name = link.path().section(QLatin1Char('/'), -1);
    if (name.isEmpty()) {
        if (link.hasFragment()) {
            browser_->scrollToAnchor(link.fragment());
        }
        return;
    }
    if (const HelpTopic* topic = manual_.byFile(name.toStdString())) {
        showTopic(*topic);
        if (link.hasFragment()) {
            browser_->scrollToAnchor(link.fragment());
        }
    }
}

void HelpViewer::updateButtons() {
    back_->setEnabled(at_ > 0 && !history_.empty());
    forward_->setEnabled(at_ + 1 < history_.size());
}

HelpViewer* CurrentHelpViewer() {
    return viewerSlot().data();
}

bool OpenHelp(std::string_view file, int context) {
    if (file.empty()) {
        return HelpOnHelp();
    }
    HelpViewer* shown = viewer();
    if (shown == nullptr) {
        return false;
    }
    const HelpTopic* topic = shown->manual().topicFor(file, context);
    if (topic == nullptr) {
        return false;
    }
    shown->showTopic(*topic);
    present(shown);
    return true;
}

bool HelpContents() {
    HelpViewer* shown = viewer();
    if (shown == nullptr) {
        return false;
    }
    shown->showContents();
    present(shown);
    return shown->currentTopic() != nullptr;
}

bool HelpOnHelp() {
    HelpViewer* shown = viewer();
    if (shown == nullptr) {
        return false;
    }
    const HelpTopic* topic = shown->manual().topicFor(kManualHelpFile, kHelpOnHelpContext);
    if (topic == nullptr) {
        return false;
    }
    shown->showTopic(*topic);
    present(shown);
    return true;
}

BOOL WinHelp(HWND /*window*/, std::string_view file, UINT command, DWORD data) {
    switch (command) {
    case HELP_CONTEXT:
        return OpenHelp(file.empty() ? kManualHelpFile : file, static_cast<int>(data)) ? 1 : 0;
    case HELP_QUIT:
        CloseHelp();
        return 1;
    case HELP_CONTENTS:
        return HelpContents() ? 1 : 0;
    case HELP_HELPONHELP:
        return HelpOnHelp() ? 1 : 0;
    case HELP_SETINDEX:
        // Remembered for the next Contents; it shows nothing by itself.
        g_indexContext = static_cast<int>(data);
        if (HelpViewer* shown = CurrentHelpViewer()) {
            shown->setIndexContext(g_indexContext);
        }
        return 1;
    default:
        return 0;
    }
}

void CloseHelp() {
    if (HelpViewer* shown = CurrentHelpViewer()) {
        shown->close();
    }
}

} // namespace platform
