/*
 * Runs a dialog built from a template. The constructor makes the child widgets and keeps them in
 * tables by control id; exec() and setVisible() run the initialisation hook before the window
 * appears; clicks, Return and Escape become command ids for onCommand(). Bound members go to the
 * controls in showFields() and come back in readFields(), which must succeed before onOk()
 * accepts. While busy_ is set, user input and closing are swallowed. Control accessors given an id
 * without a widget do nothing or return a neutral value.
 */
#include "dialogkit/dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "busy_state.h"
#include "control_factory.h"
#include "dialog_controls.h"
#include "dialogkit/dialog_units.h"
#include "startup/startup_marks.h"

namespace dialogkit {
namespace {

Qt::WindowFlags windowFlagsFor(const DialogTemplate &dialogTemplate) {
    // CustomizeWindowHint turns off the default title bar hints, so the window has just those
    // named here, and a minimise button only when the template asks for one.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (dialogTemplate.flags & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// These are the events swallowed during a long call. Paint and timer events are not among them, so
// the window can still redraw and the progress bar can move. Mnemonics arrive as Shortcut events
// and not as key presses, so those types are needed too.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

bool isReturnKey(const QKeyEvent *event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// The progress bar of long calls lies over the bottom edge of the client area.
QRect progressBarRect(const DialogTemplate &dialogTemplate, const DialogUnits &units) {
    constexpr int kMargin = 7;
    constexpr int kHeight = 4;
    const auto &size = dialogTemplate.size;
    // For a dialog of 189 by 87 units this gives x 7, y 87 - 4 - 2 = 81, width 189 - 14 = 175 and
    // height 4, which leaves 2 units free below the bar.
    return units.toPixels(kMargin, size.height - kHeight - 2, size.width - 2 * kMargin, kHeight);
}

}  // namespace

Dialog::Dialog(const DialogTemplate &dialogTemplate, QWidget *parent)
    : QDialog(parent, windowFlagsFor(dialogTemplate)),
      templateId_(dialogTemplate.id),
      controlAccess_(std::make_unique<DialogControls>(*this)) {
    setObjectName(QString::number(dialogTemplate.id));
    setWindowTitle(QString::fromStdString(dialogTemplate.caption));
    static bool firstOfTheRun = true;
    // True for the first dialog constructed in the process and false for later ones, so the
    // start-up marks below are set once.
    const bool first = std::exchange(firstOfTheRun, false);
    // The font must be set before the units are worked out, because every position and size below
    // is scaled from font().
    setFont(dialogFont());
    const DialogUnits units = dialogUnitsFor(font());
    if (first) markStartup("dialog-font");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window takes the size its layout asks for and cannot be resized by the user; the
    // client's fixed size therefore decides it, together with a menu bar if one is set.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setFixedSize(units.toPixelsX(dialogTemplate.size.width), units.toPixelsY(dialogTemplate.size.height));
    layout->addWidget(client_);

    BuiltControls built = buildControls(dialogTemplate, units, client_);
    controls_ = built.byId;
    buddyLabels_ = built.buddyLabels;
    defaultButtonId_ = built.defaultButtonId;
    for (const auto &[control, widget] : built.inOrder) {
        // The filter sees Return and Escape before the control does, so a control cannot use them
        // up before the dialog has acted on them.
        widget->installEventFilter(this);
        // The template order is kept here, and focusFirstTabStop() relies on it.
        if ((control->flags & kTabStop) && widget->focusPolicy() != Qt::NoFocus) tabStops_.append(widget);
        if (auto *list = qobject_cast<QComboBox *>(widget)) {
            // An open list is a widget of its own that receives the keys itself. It needs its own
            // filter, and it is remembered so that Return and Escape can be left to it.
            list->view()->installEventFilter(this);
            listPopups_.append(list->view());
        }
        auto *button = qobject_cast<QAbstractButton *>(widget);
        // Buttons without an id can be clicked but give no command.
        if (button != nullptr && control->id != kNoControlId) {
            const int id = control->id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { onCommand(id); });
        }
    }

    // Made after the controls, so that it is stacked above any of them that reach the bottom edge.
    progressBar_ = new QProgressBar(client_);
    progressBar_->setObjectName(QStringLiteral("longCallProgress"));
    progressBar_->setTextVisible(false);
    progressBar_->setGeometry(progressBarRect(dialogTemplate, units));
    progressBar_->hide();
    if (first) markStartup("dialog-controls");
}

Dialog::~Dialog() = default;

// ---- running ---------------------------------------------------------------

int Dialog::exec() {
    // The hook may end the dialog by calling done(). In that case the result is returned and the
    // window never appears. Otherwise QDialog::exec() shows the window through setVisible(), which
    // finds initialised_ set and does not run the hook again.
    runInitialisation();
    if (endedWhileInitialising_) return result();
    return QDialog::exec();
}

void Dialog::setVisible(bool visible) {
    // This covers dialogs opened with show() instead of exec(). The test of initialising_ keeps a
    // hook that shows the dialog itself from starting the initialisation a second time.
    if (visible && !isVisible() && !initialised_ && !initialising_) {
        runInitialisation();
        if (endedWhileInitialising_) return;
    }
    QDialog::setVisible(visible);
    if (!visible) initialised_ = false;  // the next run initialises again
}

void Dialog::done(int result) {
    // Remembers an end requested from inside the hook, so that exec() and setVisible() do not show
    // a dialog that is already finished.
    if (initialising_) endedWhileInitialising_ = true;
    QDialog::done(result);
}

void Dialog::runInitialisation() {
    endedWhileInitialising_ = false;
    // Clears the result of an earlier run, since the same dialog object can be run again.
    setResult(0);
    initialising_ = true;
    const bool focusSet = onInitDialog();
    initialising_ = false;
    initialised_ = !endedWhileInitialising_;
    // A hook that returns true has placed the focus itself, and it is left there.
    if (initialised_ && !focusSet) focusFirstTabStop();
}

void Dialog::focusFirstTabStop() {
    for (QWidget *widget : std::as_const(tabStops_)) {
        // The dialog is not on screen yet, so isVisible() would be false for every control;
        // isVisibleTo() asks whether the control will show once the dialog does.
        if (widget->isEnabled() && widget->isVisibleTo(this)) {
            giveFocus(widget);
            return;
        }
    }
}

// ---- hooks -----------------------------------------------------------------

bool Dialog::onInitDialog() {
    showFields();
    // False leaves the focus to the first usable tab stop.
    return false;
}

void Dialog::onCommand(int id) {
    if (id == kIdOk)
        onOk();
    else if (id == kIdCancel)
        onCancel();
}

bool Dialog::onReturnKey() { return false; }

void Dialog::onSystemClose() { onCancel(); }

void Dialog::onOk() {
    // When a field cannot be read the dialog stays open, with the message given and the focus on
    // that field.
    if (readFields()) accept();
}

void Dialog::onCancel() { reject(); }

// ---- keyboard and closing --------------------------------------------------

bool Dialog::eventFilter(QObject *watched, QEvent *event) {
    // Returning true ends the event here, so a control left enabled during the long call gets no
    // input either.
    if (busy_ != nullptr && isUserInput(event->type())) return true;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isReturnKey(key)) return handleReturn(watched);
        // An open list takes Escape to close itself.
        if (key->key() == Qt::Key_Escape && !isListPopup(watched)) {
            onCommand(kIdCancel);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Handles keys that reach the dialog itself. Return and Escape are not passed on to QDialog, whose
// own handling would click a default button or reject without going through onCommand().
void Dialog::keyPressEvent(QKeyEvent *event) {
    if (busy_ != nullptr) return;
    if (isReturnKey(event)) {
        handleReturn(this);
    } else if (event->key() == Qt::Key_Escape) {
        onCommand(kIdCancel);
    } else {
        QDialog::keyPressEvent(event);
    }
}

// Decides in a fixed order what Return does: the hook, then an open list, then a focused push
// button, then the default button. The result tells the event filter whether the key is used up.
// With the focus on an enabled Cancel button, Return clicks Cancel; with the focus in an edit
// field it gives the default command.
bool Dialog::handleReturn(QObject *watched) {
    if (onReturnKey()) return true;
    if (isListPopup(watched)) return false;  // the open list closes with its choice
    if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button != nullptr && button->isEnabled()) {
        button->click();
        return true;
    }
    // Like a click, the default button's command needs the button enabled.
    if (QWidget *defaultButton = control(defaultButtonId_); defaultButton != nullptr && !defaultButton->isEnabled())
        return true;
    // Also reached when no control has the default id, so Return still gives the command in a
    // dialog without such a button.
    onCommand(defaultButtonId_);
    return true;
}

bool Dialog::isListPopup(QObject *watched) const { return listPopups_.contains(watched); }

void Dialog::closeEvent(QCloseEvent *event) {
    // The hook decides whether the dialog ends; the window stays unless it does.
    event->ignore();
    if (busy_ == nullptr) onSystemClose();
}

// ---- messages --------------------------------------------------------------

void Dialog::setMessages(Messages *messages) { messages_ = messages; }

// Messages set from outside take precedence and must stay alive while they are set. Without them,
// message boxes titled with the application's name are made at the first need and kept for later
// calls.
Messages &Dialog::messages() {
    if (messages_ != nullptr) return *messages_;
    if (!ownMessages_) ownMessages_ = std::make_unique<BoxMessages>(QCoreApplication::applicationName());
    return *ownMessages_;
}

void Dialog::report(const QString &text) { messages().report(this, text); }

// ---- controls --------------------------------------------------------------

QWidget *Dialog::control(int id) const { return controls_.value(id, nullptr); }

QLabel *Dialog::buddyLabel(int id) const { return buddyLabels_.value(id, nullptr); }

void Dialog::enableControl(int id, bool enabled) {
    if (QWidget *widget = control(id)) widget->setEnabled(enabled);
}

bool Dialog::isControlEnabled(int id) const {
    const QWidget *widget = control(id);
    return widget != nullptr && widget->isEnabled();
}

void Dialog::showControl(int id, bool shown) {
    if (QWidget *widget = control(id)) widget->setVisible(shown);
}

bool Dialog::isControlShown(int id) const {
    const QWidget *widget = control(id);
    // Tells whether the control is hidden within the dialog, so the answer is also right before
    // the dialog is shown.
    return widget != nullptr && widget->isVisibleTo(this);
}

void Dialog::setReadOnly(int id, bool readOnly) {
    if (auto *edit = controlAs<QLineEdit>(id)) edit->setReadOnly(readOnly);
}

// For buttons, check boxes and radio buttons this is the caption, mnemonic marks included; for a
// drop-down list it is the chosen item.
QString Dialog::controlText(int id) const {
    const QWidget *widget = control(id);
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) return edit->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) return label->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(widget)) return box->title();
    if (const auto *list = qobject_cast<const QComboBox *>(widget)) return list->currentText();
    return {};
}

void Dialog::setControlText(int id, const QString &text) {
    QWidget *widget = control(id);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        box->setTitle(text);
    else if (auto *list = qobject_cast<QComboBox *>(widget))
        list->setCurrentIndex(list->findText(text));
}

bool Dialog::isChecked(int id) const {
    const auto *button = controlAs<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void Dialog::setChecked(int id, bool checked) {
    auto *button = controlAs<QAbstractButton>(id);
    if (button == nullptr) return;
    // An exclusive group refuses to clear its checked button; open it briefly.
    QButtonGroup *group = button->group();
    const bool exclusive = group != nullptr && group->exclusive();
    if (exclusive && !checked) group->setExclusive(false);
    button->setChecked(checked);
    // Restored at once, or later clicks could leave two buttons of the group checked.
    if (exclusive && !checked) group->setExclusive(true);
}

// Walks the controls that exist, so gaps between the ids do no harm. With 10, 12 and 11 as
// arguments, 10 and 12 are cleared first and 11 is checked last.
void Dialog::checkRadioButton(int firstId, int lastId, int checkId) {
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it) {
        if (it.key() >= firstId && it.key() <= lastId && it.key() != checkId) setChecked(it.key(), false);
    }
    setChecked(checkId, true);
}

int Dialog::selectedIndex(int id) const {
    const auto *list = controlAs<QComboBox>(id);
    return list != nullptr ? list->currentIndex() : -1;
}

void Dialog::setSelectedIndex(int id, int index) {
    auto *list = controlAs<QComboBox>(id);
    if (list == nullptr) return;
    // An index outside the list means no choice: with 3 items, 3 becomes -1.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void Dialog::setPicture(int id, const QPixmap &picture) {
    if (auto *label = controlAs<QLabel>(id)) label->setPixmap(picture);
}

void Dialog::focusControl(int id) {
    if (QWidget *widget = control(id)) giveFocus(widget);
}

void Dialog::giveFocus(QWidget *widget) {
    widget->setFocus(Qt::OtherFocusReason);
    // The whole text is selected, so that typing replaces it.
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) edit->selectAll();
}

// Relies on the layout made in the constructor. The bar lies outside the client widget, so control
// positions do not change and the window grows by the bar's height.
void Dialog::setMenuBar(QMenuBar *menuBar) { static_cast<QVBoxLayout *>(layout())->setMenuBar(menuBar); }

// ---- fields ----------------------------------------------------------------

void Dialog::showFields() { exchange_.show(*controlAccess_); }

bool Dialog::readFields() {
    // Reading stops at the first field that fails. Members bound before it already hold their new
    // values, so a false result does not mean that nothing changed.
    const auto failure = exchange_.read(*controlAccess_);
    if (!failure) return true;
    messages().validation(this, QString::fromStdString(failure->message));
    // The focus is moved after the message, so the user returns to the field at fault with its
    // text selected.
    focusControl(failure->controlId);
    return false;
}

// ---- long calls ------------------------------------------------------------

std::unique_ptr<BusyState, Dialog::BusyEnd> Dialog::beginBusy(std::initializer_list<int> disable,
                                                              std::chrono::milliseconds timeout) {
    QList<QWidget *> widgets;
    for (int id : disable) {
        if (QWidget *widget = control(id)) widgets.append(widget);
    }
    // A long call may start inside another. Each handle keeps the state it found and puts it back,
    // so the handles must be released in reverse order, and before the dialog is destroyed.
    // Dropping the returned pointer ends the busy state at once.
    BusyState *previous = busy_;
    busy_ = new BusyState(widgets, progressBar_, timeout);
    return std::unique_ptr<BusyState, BusyEnd>(busy_, BusyEnd{this, previous});
}

void Dialog::BusyEnd::operator()(BusyState *state) const {
    // The state is destroyed while busy_ is still set, so input stays blocked until its clean-up
    // is over.
    delete state;
    dialog->busy_ = previous;
}

}  // namespace dialogkit
