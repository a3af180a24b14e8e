#pragma once
// The help viewer window: one Markdown topic of the manual at a time in a text
// browser, with Contents, Back and Forward buttons. Links between topics open
// in the viewer; outside links go to the desktop's browser. GUI thread only.

#include "platform/help.h"

#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace platform {

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(HelpManual manual, QWidget* parent = nullptr);

    // Shows a topic of the manual and keeps it in the history.
    void showTopic(const HelpTopic& topic);
    void showContents();
    // The topic shown, or nullptr before the first.
    const HelpTopic* currentTopic() const { return current_; }
    const HelpManual& manual() const { return manual_; }
    // The context whose topic Contents shows (0: the manual's contents).
    void setIndexContext(int context) { indexContext_ = context; }
    QTextBrowser* browser() const { return browser_; }

private:
    void followLink(const QUrl& link);
    void step(int delta);
    void display(const HelpTopic& topic);
    void updateButtons();

    HelpManual manual_;
    const HelpTopic* current_ = nullptr;
    std::vector<const HelpTopic*> history_;
    std::size_t at_ = 0;
    int indexContext_ = 0;
    QTextBrowser* browser_;
    QPushButton* contents_;
    QPushButton* back_;
    QPushButton* forward_;
};

// The viewer OpenHelp and friends show (nullptr when none is open).
HelpViewer* CurrentHelpViewer();

} // namespace platform
