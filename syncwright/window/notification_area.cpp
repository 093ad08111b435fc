/*
 * Wraps one QSystemTrayIcon that is created at the first add() and from then on only shown or
 * hidden, so its menu and click connection outlast a remove().
 */
#include "notification_area.h"

#include <QSystemTrayIcon>

namespace syncwright {

bool SystemNotificationArea::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void SystemNotificationArea::add(const QIcon &icon, const QString &tip) {
    if (icon_ == nullptr) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) emit iconActivated();
        });
        // setMenu() before the first add() only stored the menu, so it is handed over here.
        icon_->setContextMenu(menu_);
    }
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

void SystemNotificationArea::remove() {
    if (icon_ != nullptr) icon_->hide();
}

void SystemNotificationArea::setMenu(QMenu *menu) {
    menu_ = menu;
    if (icon_ != nullptr) icon_->setContextMenu(menu_);
}

// icon_ stays set after remove(), so visibility decides.
bool SystemNotificationArea::hasIcon() const { return icon_ != nullptr && icon_->isVisible(); }

}  // namespace syncwright
