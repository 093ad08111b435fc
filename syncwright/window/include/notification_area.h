// The desktop's notification area, as the window uses it: one icon with a
// tip, put there by Start and taken away when the window ends, that brings
// the window back when the user activates it.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace syncwright {

class NotificationArea : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the desktop has a notification area to show an icon in.
    virtual bool isAvailable() const = 0;
    // Shows the icon with its tip; a second call updates the same icon.
    virtual void add(const QIcon &icon, const QString &tip) = 0;
    // Takes the icon away, if it is there.
    virtual void remove() = 0;
    // The icon has been added and not removed.
    virtual bool hasIcon() const = 0;
    // The menu the icon offers (a right-click on it), from now on and on
    // the icon made later. Not owned; null takes it away.
    virtual void setMenu(QMenu *menu) = 0;

signals:
    // The user asked for the window through the icon.
    void iconActivated();
};

// The real notification area, through QSystemTrayIcon: at most one icon,
// made at the first add().
//
// The window comes back on a double-click. Desktops that speak the
// StatusNotifierItem protocol report no double-clicks, only an activation
// (QSystemTrayIcon::Trigger, a single click): that brings the window back
// too, as without it nothing could.
class SystemNotificationArea final : public NotificationArea {
    Q_OBJECT

public:
    using NotificationArea::NotificationArea;

    bool isAvailable() const override;
    void add(const QIcon &icon, const QString &tip) override;
    void remove() override;
    bool hasIcon() const override;
    void setMenu(QMenu *menu) override;

private:
    QSystemTrayIcon *icon_ = nullptr;
    QMenu *menu_ = nullptr;
};

}  // namespace syncwright
