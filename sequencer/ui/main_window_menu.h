#pragma once
// The menu bar "MAINMENU" built from the program's menu model: one popup per
// title, one action per item with the command id as its object name, the
// accelerator's text after a tab. The actions send their commands; the model
// decides what is present (pruned items are hidden), grayed and checked, and
// sync() shows it. GUI thread only.

#include "sequencer/program/menu_model.h"

#include <QAction>
#include <QMenuBar>
#include <functional>
#include <map>

namespace sequencer::ui {

class MainMenu {
public:
    // `command` runs a chosen item's id; `aboutToShow` runs before any popup
    // opens (the program refreshes its states, then sync() follows).
    MainMenu(QMenuBar* bar, const MenuModel& model, std::function<void(int)> command,
             std::function<void()> aboutToShow);

    void sync(const MenuModel& model);
    // The action of command `id` (also a pruned one); nullptr for an unknown id.
    QAction* action(int id) const;
    // The action is in the menu as the user sees it (not pruned).
    bool shown(int id) const;

private:
    std::map<int, QAction*> actions_;
};

} // namespace sequencer::ui
