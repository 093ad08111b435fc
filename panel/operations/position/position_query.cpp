/*
 * Builds the window that latitude and longitude share, and wires one query to both the opening of
 * a position dialog and its Retrieve button. The fetch function made by positionQuery stores new
 * values in the members only when it succeeds. The handler here then shows them, or returns early
 * so that the fields keep their earlier contents.
 */
#include "position_query.h"

namespace velkpanel {
namespace {

dialogkit::DialogTemplate coordinateTemplate(int dialogId, const char *caption) {
    // clang-format off
    return dialogkit::DialogTemplate{dialogId, caption, {200, 82}, {
        // id                        kind                     caption     x   y    w   h  flags
        {kPositionRetrieveButton,    ControlKind::PushButton, "Retrieve", 40, 52,  50, 14, kTabStop},
        {kPositionCancelButton,      ControlKind::PushButton, "Cancel",  110, 52,  50, 14, kTabStop},
        {kCoordinateDegreesField,    ControlKind::Edit,       "",         47, 24,  67, 14, kEditField | kReadOnly},
        {kCoordinateMinutesField,    ControlKind::Edit,       "",        150, 24,  36, 14, kEditField | kReadOnly},
        {kNoControlId,               ControlKind::GroupBox,   caption,     7,  7, 186, 68},
        {kNoControlId,               ControlKind::Label,      "Degrees",  15, 27,  27,  8},
        {kNoControlId,               ControlKind::Label,      "Minutes", 121, 27,  26,  8},
    }};
    // clang-format on
}

}  // namespace

// failureMessage is captured as a bare pointer, so the text must outlive the dialog, as a string
// literal does. fetch is moved into the handler, which runs it again on each press.
void PositionQueryDialog::setQuery(const char *failureMessage, std::function<uint8_t()> fetch) {
    queryOnOpenAnd(kPositionRetrieveButton, [this, failureMessage, fetch = std::move(fetch)] {
        if (!succeeded(fetch(), failureMessage)) {
            // A dialog whose first query fails has nothing to show.
            if (opening()) reject();
            return;
        }
        showFields();
    });
    onButton(kPositionCancelButton, [this] { acceptingClose(); });
}

// Only the fields are bound here. A derived class still has to call positionQuery, otherwise
// Retrieve has no query to run.
CoordinateDialog::CoordinateDialog(int dialogId, const char *caption, QWidget *parent)
    : PositionQueryDialog(coordinateTemplate(dialogId, caption), parent) {
    exchange().shortReal(kCoordinateMinutesField, minutes).text(kCoordinateDegreesField, degreesText);
}

}  // namespace velkpanel
