// The exchange's view of a Dialog's controls.
#pragma once

#include "dialogkit/exchange.h"

namespace dialogkit {

class Dialog;

class DialogControls final : public ControlAccess {
public:
    // Runs while the Dialog is still being constructed, so it may only store the reference.
    explicit DialogControls(Dialog &dialog) : dialog_(dialog) {}

    std::string text(int id) const override;
    void setText(int id, const std::string &text) override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool checked) override;
    int selectedIndex(int id) const override;
    void setSelectedIndex(int id, int index) override;

private:
    // Not owned: the Dialog must outlive this object, which it does by holding it as a member.
    Dialog &dialog_;
};

}  // namespace dialogkit
