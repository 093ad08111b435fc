// Menu 129, the main window's menu bar, as data: popups left to right and
// their items in order, with their command ids.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QMenuBar;
class QWidget;

namespace velkpanel {

struct MenuItem {
    const char *text;
    int id;
};

struct MenuPopup {
    const char *title;
    std::vector<MenuItem> items;
};

const std::vector<MenuPopup> &menu129();

// Whether id is one of menu 129's operation commands (not Exit, not About).
bool isOperationCommand(int id);

// Builds the menu bar with the items for which offered(id) holds; a popup
// left with no item is left out. Each item's objectName is its id, and
// choosing it calls run(id).
QMenuBar *buildMenuBar(QWidget *parent, const std::function<bool(int)> &offered, const std::function<void(int)> &run);

}  // namespace velkpanel
