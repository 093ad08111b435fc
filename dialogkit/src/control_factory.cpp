/*
 * Turns a dialog template into live widgets. buildControls makes one widget per template entry
 * through makeControl, applies the settings common to all kinds, and records the pair in template
 * order. Two passes over that finished list then add what depends on neighbouring controls: the
 * exclusive groups of radio buttons and the link between a field and its label. The caller gets
 * the lists and lookup tables, while the client widget owns the widgets.
 */
#include "control_factory.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace dialogkit {
namespace {

// A closed drop-down list is one line high; the template's height also
// counts the list that drops down.
constexpr int kClosedListHeight = 14;

QString qt(const std::string &text) { return QString::fromStdString(text); }

Qt::FocusPolicy focusPolicy(const ControlTemplate &control) {
    return (control.flags & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

QWidget *makePushButton(const ControlTemplate &control, QWidget *client) {
    auto *button = new QPushButton(qt(control.caption), client);
    // Return is the dialog's business (see Dialog::handleReturn), never the button's.
    button->setAutoDefault(false);
    button->setDefault((control.flags & kDefaultButton) != 0);
    return button;
}

QWidget *makeEdit(const ControlTemplate &control, QWidget *client) {
    auto *edit = new QLineEdit(qt(control.caption), client);
    edit->setFrame((control.flags & kBorder) != 0);
    edit->setReadOnly((control.flags & kReadOnly) != 0);
    // Without a positive limit the field keeps QLineEdit's own maximum.
    if (control.textLimit > 0) edit->setMaxLength(control.textLimit);
    return edit;
}

QWidget *makeLabel(const ControlTemplate &control, QWidget *client) {
    auto *label = new QLabel(qt(control.caption), client);
    label->setWordWrap(true);
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (control.flags & kCentered) horizontal = Qt::AlignHCenter;
    // Tested last, so right alignment wins when both flags are set.
    if (control.flags & kRightAligned) horizontal = Qt::AlignRight;
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *makeGroupBox(const ControlTemplate &control, QWidget *client) {
    auto *box = new QGroupBox(qt(control.caption), client);
    // The box frames controls that are its siblings: keep it under them and
    // out of the way of their clicks.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

QWidget *makeDropDownList(const ControlTemplate &control, QWidget *client) {
    auto *list = new QComboBox(client);
    QStringList items;
    for (const auto &item : control.items) items.append(qt(item));
    // Items that differ only in case keep their template order. Selection indexes count in this
    // sorted order, not in the template's.
    std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    list->addItems(items);
    list->setCurrentIndex(-1);  // nothing selected until the dialog selects
    return list;
}

QWidget *makeControl(const ControlTemplate &control, QWidget *client) {
    switch (control.kind) {
    case ControlKind::PushButton: return makePushButton(control, client);
    case ControlKind::Edit: return makeEdit(control, client);
    case ControlKind::Label: return makeLabel(control, client);
    case ControlKind::GroupBox: return makeGroupBox(control, client);
    case ControlKind::RadioButton: return new QRadioButton(qt(control.caption), client);
    case ControlKind::CheckBox: return new QCheckBox(qt(control.caption), client);
    case ControlKind::DropDownList: return makeDropDownList(control, client);
    case ControlKind::Picture: return new QLabel(client);
    }
    // Reached only for a kind outside the switch; a plain widget still holds its place in the
    // order.
    return new QWidget(client);
}

bool takesFocus(ControlKind kind) {
    return kind != ControlKind::Label && kind != ControlKind::GroupBox && kind != ControlKind::Picture;
}

// Radio buttons are exclusive within a group: a group starts at a control
// flagged kGroup, or at a radio button that follows another kind of control.
void groupRadioButtons(const BuiltControls &built, QWidget *client) {
    QButtonGroup *group = nullptr;
    for (const auto &[control, widget] : built.inOrder) {
        if (control->kind != ControlKind::RadioButton) {
            group = nullptr;
            continue;
        }
        if (group == nullptr || (control->flags & kGroup)) {
            group = new QButtonGroup(client);
            group->setExclusive(true);
        }
        // The cast relies on makeControl creating a QRadioButton for this kind.
        group->addButton(static_cast<QRadioButton *>(widget));
    }
}

bool overlapsVertically(const ControlTemplate &a, const ControlTemplate &b) {
    // Touching edges do not count: rows 10 to 17 (y 10, height 8) and a control at y 18 fail the
    // second test, as 18 < 18 is false.
    return a.y < b.y + b.height && b.y < a.y + a.height;
}

// Each edit field and list is named by the label beside it on its left: the
// nearest label that ends before the field starts and shares some of its rows.
void attachBuddyLabels(BuiltControls &built) {
    for (const auto &[field, fieldWidget] : built.inOrder) {
        if (field->kind != ControlKind::Edit && field->kind != ControlKind::DropDownList) continue;
        const ControlTemplate *best = nullptr;
        QLabel *bestLabel = nullptr;
        for (const auto &[label, labelWidget] : built.inOrder) {
            if (label->kind != ControlKind::Label || !overlapsVertically(*label, *field)) continue;
            const int right = label->x + label->width;
            if (right > field->x + 2) continue;  // a little slack for labels that touch the field
            // The rightmost edge is the nearest one. On a tie the label that comes first in the
            // template stays.
            if (best == nullptr || right > best->x + best->width) {
                best = label;
                bestLabel = static_cast<QLabel *>(labelWidget);
            }
        }
        if (bestLabel == nullptr) continue;
        bestLabel->setBuddy(fieldWidget);
        fieldWidget->setAccessibleName(withoutMnemonics(bestLabel->text()));
        // A field without an id still gets its buddy and accessible name, but cannot be looked up.
        if (field->id != kNoControlId) built.buddyLabels.insert(field->id, bestLabel);
    }
}

}  // namespace

QString withoutMnemonics(const QString &caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A mark is dropped together with the step over the character behind it: in "&Days" the D
        // is appended here, in "&&" one ampersand is kept and the second is skipped. A lone mark
        // at the end disappears.
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') plain += u'&';
            ++i;
            if (i < caption.size() && caption[i] != u'&') plain += caption[i];
            continue;
        }
        plain += caption[i];
    }
    return plain;
}

BuiltControls buildControls(const DialogTemplate &dialogTemplate, const DialogUnits &units, QWidget *client) {
    BuiltControls built;
    for (const auto &control : dialogTemplate.controls) {
        QWidget *widget = makeControl(control, client);
        widget->setObjectName(QString::number(control.id));
        // A list with a template height of 60 gets 14 units; one of 10 keeps its 10.
        const int height =
            control.kind == ControlKind::DropDownList ? std::min(control.height, kClosedListHeight) : control.height;
        widget->setGeometry(units.toPixels(control.x, control.y, control.width, height));
        widget->setFocusPolicy(takesFocus(control.kind) ? focusPolicy(control) : Qt::NoFocus);
        widget->setEnabled((control.flags & kDisabled) == 0);
        if (control.flags & kHidden) widget->setVisible(false);
        if (control.kind == ControlKind::GroupBox) widget->lower();
        // If an id occurs twice, the later control replaces the earlier one in this table.
        if (control.id != kNoControlId) built.byId.insert(control.id, widget);
        // The last flagged push button wins; with none, the id stays kIdOk.
        if (control.kind == ControlKind::PushButton && (control.flags & kDefaultButton))
            built.defaultButtonId = control.id;
        // Points into the caller's template, so inOrder must not be used after the template is
        // gone.
        built.inOrder.append({&control, widget});
    }
    // Both passes need the complete list: a field's label may come after it in the template.
    groupRadioButtons(built, client);
    attachBuddyLabels(built);
    return built;
}

}  // namespace dialogkit
