// A dialog's exchange list: which member goes into which control, as what
// kind of field, with what range. Showing writes every member into its
// control; reading takes the controls back in list order and stops at the
// first field that does not read or is out of range:
//   - fields before it keep their new values,
//   - a field that read but failed its range keeps the value read,
//   - the fields after it keep their former values.
//
// The controls are reached through ControlAccess, so the rules are tested
// without any window; the dialog supplies the real controls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogkit/fields.h"

namespace dialogkit {

// The controls of a dialog, by control id, as the exchange sees them.
class ControlAccess {
public:
    virtual ~ControlAccess() = default;
    virtual std::string text(int id) const = 0;
    virtual void setText(int id, const std::string &text) = 0;
    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual int selectedIndex(int id) const = 0;  // -1 for none
    virtual void setSelectedIndex(int id, int index) = 0;
};

// Why reading stopped.
struct ExchangeFailure {
    int controlId;
    std::string message;

    friend bool operator==(const ExchangeFailure &, const ExchangeFailure &) = default;
};

class Exchange {
public:
    // Each binding keeps a reference to the member: the members must outlive
    // the exchange (they are members of the same dialog).
    Exchange &smallInteger(int id, std::int16_t &member, std::optional<IntegerRange> range = {});
    Exchange &byte(int id, std::uint8_t &member, std::optional<IntegerRange> range = {});
    Exchange &count(int id, std::uint32_t &member, std::optional<IntegerRange> range = {});
    Exchange &integer(int id, std::int32_t &member, std::optional<IntegerRange> range = {});
    Exchange &real(int id, double &member, std::optional<RealRange> range = {});
    Exchange &shortReal(int id, float &member, std::optional<RealRange> range = {});
    Exchange &text(int id, std::string &member);
    Exchange &checkBox(int id, int &member);  // ticked is 1, shown ticked when non-zero
    Exchange &list(int id, int &selectedIndex);
    // A list bound to its control only: showing and reading leave it alone;
    // the dialog asks the control for its selection.
    Exchange &list(int id);

    // Writes every member into its control.
    void show(ControlAccess &controls) const;
    // Reads the controls into the members in list order; the first failure
    // ends the reading and is returned.
    std::optional<ExchangeFailure> read(ControlAccess &controls) const;

    // One control's rule: how its member is shown and read.
    struct Binding {
        int id;
        FieldKind kind;
        std::function<void(ControlAccess &)> show;
        std::function<std::optional<std::string>(ControlAccess &)> read;  // the failure message
    };

private:
    Exchange &add(Binding binding);
    std::vector<Binding> bindings_;
};

}  // namespace dialogkit
