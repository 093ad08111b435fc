/*
 * Passes each call on to the Dialog method for the same control id and converts text between
 * std::string and QString, so the exchange can work without Qt types. An unknown id therefore
 * reads as empty, unchecked or -1.
 */
#include "dialog_controls.h"

#include "dialogkit/dialog.h"

namespace dialogkit {

std::string DialogControls::text(int id) const { return dialog_.controlText(id).toStdString(); }

void DialogControls::setText(int id, const std::string &text) {
    dialog_.setControlText(id, QString::fromStdString(text));
}

bool DialogControls::isChecked(int id) const { return dialog_.isChecked(id); }

void DialogControls::setChecked(int id, bool checked) { dialog_.setChecked(id, checked); }

int DialogControls::selectedIndex(int id) const { return dialog_.selectedIndex(id); }

void DialogControls::setSelectedIndex(int id, int index) { dialog_.setSelectedIndex(id, index); }

}  // namespace dialogkit
