// What the four position dialogs (altitude, latitude, longitude, satellites)
// share: one query that runs when the dialog opens and on "Retrieve".
// In demonstration mode the dialog makes its values up; otherwise it asks
// the board. A failure shows the dialog's message and keeps the values shown
// before; when the opening query fails the dialog ends without being seen.
// "Cancel" is the accepting close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "operation_dialog.h"

namespace velkpanel {

inline constexpr int kPositionRetrieveButton = 1004;
inline constexpr int kPositionCancelButton = 1005;

class PositionQueryDialog : public OperationDialog {
protected:
    using OperationDialog::OperationDialog;

    // read asks the board into a record; madeUp draws the demonstration
    // record; take converts a record into the members, which are then shown.
    template <class Record, class MadeUp, class Take>
    void positionQuery(VelkStatus (*read)(VelkBoard *, Record *), const char *failureMessage, MadeUp madeUp,
                       Take take) {
        setQuery(failureMessage, [this, read, madeUp, take]() -> uint8_t {
            Record record{};
            if (demoMode) {
                record = madeUp();
            } else if (const uint8_t status = read(board, &record); status != VELK_SUCCESS) {
                return status;
            }
            take(record);
            return VELK_SUCCESS;
        });
    }

    // The next demonstration value, 0 to 32767.
    int draw() { return session().random().next(); }

private:
    void setQuery(const char *failureMessage, std::function<uint8_t()> fetch);
};

// Latitude and longitude: the same template and members, the degrees shown
// as text. Exchange order: minutes, then the degrees text.
class CoordinateDialog : public PositionQueryDialog {
public:
    float minutes = 0;
    std::string degreesText;

protected:
    // caption names the dialog and its group box alike.
    CoordinateDialog(int dialogId, const char *caption, QWidget *parent);
};

inline constexpr int kCoordinateDegreesField = 1023;
inline constexpr int kCoordinateMinutesField = 1001;

}  // namespace velkpanel
