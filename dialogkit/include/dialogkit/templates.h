// A dialog resource as data: caption, size and controls in tab order, with
// positions and sizes in dialog units. A dialog's template reads like its
// resource table:
//
//   const DialogTemplate kSetYear{137, "Set Year", {189, 87}, {
//       // id        kind                   caption     x   y   w   h   flags
//       {1012,       ControlKind::Edit,       "",        74, 28, 40, 14, kEditField},
//       {1020,       ControlKind::PushButton, "Set",     30, 55, 50, 14, kTabStop},
//       {1014,       ControlKind::PushButton, "Cancel", 100, 55, 50, 14, kTabStop},
//       {kNoControlId, ControlKind::GroupBox, "Set Year", 7,  7, 175, 73},
//       {kNoControlId, ControlKind::Label,    "Year",    54, 31, 16,  8},
//   }};
#pragma once

#include <string>
#include <vector>

namespace dialogkit {

// The command ids that the Return and Escape keys give by default.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// The id of static controls that no code refers to.
inline constexpr int kNoControlId = -1;

enum class ControlKind {
    PushButton,
    Edit,   // single line
    Label,  // static text, left-aligned, wraps
    GroupBox,
    RadioButton,   // automatic: checking one clears the others of its group
    CheckBox,      // automatic
    DropDownList,  // no typed text; items sorted alphabetically
    Picture,       // a static picture the dialog fills in
};

// Control style flags; combine with |.
enum ControlFlag : unsigned {
    kNoFlags = 0,
    kTabStop = 1u << 0,
    kGroup = 1u << 1,          // starts a new group (radio buttons)
    kDefaultButton = 1u << 2,  // the button Return gives when no push button has the focus
    kReadOnly = 1u << 3,
    kBorder = 1u << 4,
    kHorizontalScroll = 1u << 5,
    kCentered = 1u << 6,      // labels: centred text
    kRightAligned = 1u << 7,  // labels: right-aligned text
    kDisabled = 1u << 8,
    kHidden = 1u << 9,
};
using ControlFlags = unsigned;

// The usual edit field: bordered, scrolling, reached by Tab.
inline constexpr ControlFlags kEditField = kBorder | kHorizontalScroll | kTabStop;

struct DialogSize {
    int width;  // dialog units
    int height;
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string caption;      // UTF-8; '&' marks a mnemonic as usual
    int x, y, width, height;  // dialog units
    ControlFlags flags = kNoFlags;
    std::vector<std::string> items = {};  // drop-down list items, in resource order
    int textLimit = 0;                    // edit fields: maximum characters, 0 for the default
};

enum DialogFlag : unsigned {
    kNoDialogFlags = 0,
    kMinimizeBox = 1u << 0,
};
using DialogFlags = unsigned;

struct DialogTemplate {
    int id;
    std::string caption;
    DialogSize size;
    std::vector<ControlTemplate> controls;  // in tab order
    DialogFlags flags = kNoDialogFlags;
};

}  // namespace dialogkit
