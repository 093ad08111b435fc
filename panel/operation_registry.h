// Which dialog each operation command of menu 129 runs. The main window
// offers a command only when its dialog is registered here, makes the dialog
// on demand, hands it board and demoMode, and runs it modally.
//
// An operation dialog is a dialogkit::Dialog with a default constructor and
// the public members
//     VelkBoard* board;   // borrowed: never closed or freed by the dialog
//     bool demoMode;
// and is registered in programOperations() (operations.cpp) by one line:
//     registry.add<CVelkGetTime>(kCmdTimeRetrieve);
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dialogkit/dialog.h"
#include "velk_api.h"

namespace velkpanel {

// What the main window gives every operation dialog.
struct Handover {
    VelkBoard* board;
    bool demoMode;
};

class OperationRegistry {
public:
    using Factory = std::function<std::unique_ptr<dialogkit::Dialog>(const Handover&)>;

    // Registers dialog class D for a command of menu 129.
    template <class D>
    OperationRegistry& add(int commandId) {
        return add(commandId, [](const Handover& handover) -> std::unique_ptr<dialogkit::Dialog> {
            auto dialog = std::make_unique<D>();
            dialog->board = handover.board;
            dialog->demoMode = handover.demoMode;
            return dialog;
        });
    }
    // Throws std::logic_error when commandId is not an operation command of
    // menu 129 or already has a dialog.
    OperationRegistry& add(int commandId, Factory make);

    bool contains(int commandId) const;
    // The command's dialog with the hand-over set; nullptr if none is registered.
    std::unique_ptr<dialogkit::Dialog> make(int commandId, const Handover& handover) const;
    // The registered commands, in the order they were added.
    std::vector<int> commandIds() const;

private:
    struct Entry {
        int commandId;
        Factory make;
    };
    std::vector<Entry> entries_;
};

// The program's operation dialogs.
const OperationRegistry& programOperations();

}  // namespace velkpanel
