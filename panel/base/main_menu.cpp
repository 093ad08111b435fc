/*
 * Keeps the menu as one static table and derives both the command test and the Qt menu bar from
 * it. An entry added to the table therefore appears in the bar, if offered, and counts as an
 * operation command unless it is excluded by id.
 */
#include "main_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "panel_ids.h"

namespace velkpanel {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// An ampersand marks the next letter as the item's keyboard mnemonic.
const std::vector<MenuPopup> &menu129() {
    static const std::vector<MenuPopup> menu{
        {"&File", {{"E&xit", kCmdExit}}},
        {"&Time Info", {{"&Retrieve", kCmdTimeRetrieve}, {"&Set", kCmdTimeSet}}},
        {"&Heartbeat", {{"&Set", kCmdHeartbeatSet}, {"&Check for Interrupt", kCmdHeartbeatCheck}}},
        {"&Match", {{"&Check For Match", kCmdMatchCheck}, {"&Set Match Time", kCmdMatchSet}}},
        {"&Date", {{"&Set Year", kCmdDateSetYear}, {"&Retrieve Gregorian Date", kCmdDateRetrieve}}},
        {"&Events", {{"&Simulate Time Tag", kCmdEventSimulate}, {"&Check For Event", kCmdEventCheck}}},
        {"&Sync", {{"S&tatus", kCmdSyncStatus}, {"&Control", kCmdSyncControl}}},
        {"&Propagation", {{"&Set Delay Correction Factor", kCmdPropagationSet}}},
        {"Sate&llite",
         {{"Retrieve &Altitude", kCmdSatAltitude},
          {"Retrieve &Latitude", kCmdSatLatitude},
          {"Retrieve Lon&gitude", kCmdSatLongitude},
          {"Retrieve &Satellite Info", kCmdSatInfo}}},
        {"Hel&p", {{"A&bout", kCmdAbout}}},
    };
    return menu;
}

bool isOperationCommand(int id) {
    // These two are in the table as well, so they must be ruled out before the search.
    if (id == kCmdExit || id == kCmdAbout) return false;
    for (const auto &popup : menu129())
        for (const auto &item : popup.items)
            if (item.id == id) return true;
    return false;
}

QMenuBar *buildMenuBar(QWidget *parent, const std::function<bool(int)> &offered, const std::function<void(int)> &run) {
    auto *bar = new QMenuBar(parent);
    for (const auto &popup : menu129()) {
        QMenu *menu = nullptr;
        for (const auto &item : popup.items) {
            if (!offered(item.id)) continue;
            // The popup is created at its first offered item, so one with none never reaches the
            // bar.
            if (menu == nullptr) menu = bar->addMenu(QString::fromUtf8(popup.title));
            QAction *action = menu->addAction(QString::fromUtf8(item.text));
            action->setObjectName(QString::number(item.id));
            const int id = item.id;
            // run is captured by copy because the parameter may be gone when the item is chosen.
            // With parent as context, the connection ends when parent is destroyed.
            QObject::connect(action, &QAction::triggered, parent, [run, id] { run(id); });
        }
    }
    return bar;
}

}  // namespace velkpanel
