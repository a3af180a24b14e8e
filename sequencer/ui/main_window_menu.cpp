#include "sequencer/ui/main_window_menu.h"

#include <QMenu>
#include <array>
#include <vector>

namespace sequencer::ui {
namespace {

// The items that carry a check mark.
bool checkable(int id) {
    return id == cmd::kMute || id == cmd::kLoop || id == cmd::kMidiThru || id == cmd::kMetronome ||
           id == cmd::kExternalSynths;
}

} // namespace

MainMenu::MainMenu(QMenuBar* bar, const MenuModel& model, std::function<void(int)> command,
                   std::function<void()> aboutToShow) {
    std::vector<QMenu*> popups;
    for (std::string_view title : kMenuTitles) {
        QMenu* popup = bar->addMenu(QString::fromUtf8(title.data(), qsizetype(title.size())));
        QObject::connect(popup, &QMenu::aboutToShow, popup, aboutToShow);
        popups.push_back(popup);
    }
    for (const MenuItem& item : model.items()) {
        QMenu* popup = popups.at(static_cast<std::size_t>(item.menu));
        if (item.id == 0) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(QString::fromStdString(model.text(item.id)));
        action->setObjectName(QString::number(item.id));
        action->setCheckable(checkable(item.id));
        QObject::connect(action, &QAction::triggered, action,
                         [command, id = item.id] { command(id); });
        actions_[item.id] = action;
    }
    sync(model);
}

void MainMenu::sync(const MenuModel& model) {
    for (const auto& [id, action] : actions_) {
        const bool present = model.present(id);
        action->setVisible(present);
        if (MenuModel::IsRecentFile(id)) {
            // The recent files change as songs are opened and saved.
            action->setText(QString::fromStdString(model.text(id)));
        }
        action->setEnabled(present && !model.grayed(id));
        if (action->isCheckable()) {
            action->setChecked(model.checked(id));
        }
    }
}

QAction* MainMenu::action(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

bool MainMenu::shown(int id) const {
    const QAction* a = action(id);
    return a != nullptr && a->isVisible();
}

} // namespace sequencer::ui
