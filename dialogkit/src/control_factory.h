// Makes the widgets of a dialog template inside a client widget.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>

#include "dialogkit/dialog_units.h"
#include "dialogkit/templates.h"

class QLabel;
class QWidget;

namespace dialogkit {

struct BuiltControls {
    QList<QPair<const ControlTemplate *, QWidget *>> inOrder;  // template order
    QHash<int, QWidget *> byId;                                // controls that have an id
    QHash<int, QLabel *> buddyLabels;                          // field id -> its label
    int defaultButtonId = kIdOk;
};

// Creates every control of the template as a child of client, positioned in
// pixels from the dialog units. Radio buttons are grouped, drop-down lists
// sorted, and each field becomes the buddy of the label to its left.
BuiltControls buildControls(const DialogTemplate &dialogTemplate, const DialogUnits &units, QWidget *client);

// A caption without its mnemonic marks: "&Days" -> "Days", "A && B" -> "A & B".
QString withoutMnemonics(const QString &caption);

}  // namespace dialogkit
