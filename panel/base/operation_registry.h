// Which dialog each operation command of menu 129 runs. The main window
// offers a command only when its dialog is registered here, makes the dialog
// on demand, hands it board and demoMode, and runs it modally.
//
// An operation dialog is an OperationDialog with a default constructor; it
// gets the hand-over (board, demoMode, the session) before it runs, and is
// registered by its group's add*Dialogs() in one line:
//     registry.add<CVelkGetTime>(kCmdTimeRetrieve);
// The program's registry, programOperations(), holds every group's dialogs.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "operation_dialog.h"

namespace velkpanel {

class OperationRegistry {
public:
    using Factory = std::function<std::unique_ptr<OperationDialog>(const Handover &)>;

    // Registers dialog class D for a command of menu 129.
    template <class D>
    OperationRegistry &add(int commandId) {
        return add(commandId, [](const Handover &handover) -> std::unique_ptr<OperationDialog> {
            auto dialog = std::make_unique<D>();
            dialog->takeHandover(handover);
            return dialog;
        });
    }
    // Throws std::logic_error when commandId is not an operation command of
    // menu 129 or already has a dialog.
    OperationRegistry &add(int commandId, Factory make);

    bool contains(int commandId) const;
    // The command's dialog with the hand-over set; nullptr if none is registered.
    std::unique_ptr<OperationDialog> make(int commandId, const Handover &handover) const;
    // The registered commands, in the order they were added.
    std::vector<int> commandIds() const;

private:
    struct Entry {
        int commandId;
        Factory make;
    };
    std::vector<Entry> entries_;
};

}  // namespace velkpanel
