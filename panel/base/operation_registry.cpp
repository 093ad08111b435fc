/*
 * Keeps the operation dialogs as a flat list of command and factory pairs, which contains() and
 * make() search from the front. add() refuses a second entry for a command, so the first match in
 * make() is also the sole one. No dialog exists until make() calls the stored factory, and the
 * caller owns the result.
 */
#include "operation_registry.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "main_menu.h"

namespace velkpanel {

OperationRegistry &OperationRegistry::add(int commandId, Factory make) {
    if (!isOperationCommand(commandId))
        throw std::logic_error("not an operation command of menu 129: " + std::to_string(commandId));
    // Both checks come before push_back, so a throw leaves the registry unchanged.
    if (contains(commandId))
        throw std::logic_error("a dialog is already registered for command " + std::to_string(commandId));
    entries_.push_back(Entry{commandId, std::move(make)});
    return *this;
}

bool OperationRegistry::contains(int commandId) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [commandId](const Entry &entry) { return entry.commandId == commandId; });
}

std::unique_ptr<OperationDialog> OperationRegistry::make(int commandId, const Handover &handover) const {
    for (const auto &entry : entries_)
        if (entry.commandId == commandId) return entry.make(handover);
    return nullptr;
}

std::vector<int> OperationRegistry::commandIds() const {
    std::vector<int> ids;
    ids.reserve(entries_.size());
    for (const auto &entry : entries_) ids.push_back(entry.commandId);
    return ids;
}

}  // namespace velkpanel
