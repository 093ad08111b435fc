// A modal dialog built from a DialogTemplate, with the behaviour the
// programs' dialogs share:
//
// - controls are found by their resource id (which is also their objectName);
//   each edit field and list is the buddy of the label to its left, so its
//   accessible name is that label;
// - an exchange list moves members to and from the fields (showFields /
//   readFields), with validation messages and focus on the failing field;
// - the hooks a dialog overrides: onInitDialog, onCommand, onReturnKey,
//   onSystemClose, and the default OK (read, then accept) and Cancel paths;
// - keyboard: Return goes first to onReturnKey; if the dialog does not take
//   it, it presses the focused push button, else the default button, else
//   runs command kIdOk. Escape runs command kIdCancel. The title bar's close
//   runs onSystemClose;
// - long calls run off the user interface thread while the dialog paints,
//   with chosen controls disabled, closing refused and a progress bar.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <utility>

#include "dialogkit/exchange.h"
#include "dialogkit/long_call.h"
#include "dialogkit/messages.h"
#include "dialogkit/templates.h"

class QLabel;
class QProgressBar;
class QPixmap;
class QMenuBar;

namespace dialogkit {

class DialogControls;
class BusyState;

class Dialog : public QDialog {
    Q_OBJECT

public:
    explicit Dialog(const DialogTemplate &dialogTemplate, QWidget *parent = nullptr);
    ~Dialog() override;

    int templateId() const { return templateId_; }

    // Runs the dialog modally: initialisation first, before the dialog is
    // seen; a dialog that ends itself there is never shown.
    int exec() override;
    // Showing a dialog that is not running (show(), open()) initialises it too.
    void setVisible(bool visible) override;
    void done(int result) override;

    // ---- message boxes --------------------------------------------------
    // The dialog's boxes go to messages; nullptr restores the dialog's own
    // real boxes, captioned with the application's name. Not owned.
    void setMessages(Messages *messages);
    Messages &messages();
    // The program's own message box, owned by this dialog.
    void report(const QString &text);

    // ---- controls by id -------------------------------------------------
    QWidget *control(int id) const;  // nullptr for an unknown id
    template <class Widget>
    Widget *controlAs(int id) const {
        return qobject_cast<Widget *>(control(id));
    }
    QLabel *buddyLabel(int id) const;  // the label naming field id, if any

    void enableControl(int id, bool enabled = true);
    bool isControlEnabled(int id) const;
    void showControl(int id, bool shown = true);
    bool isControlShown(int id) const;
    void setReadOnly(int id, bool readOnly);
    QString controlText(int id) const;
    void setControlText(int id, const QString &text);
    bool isChecked(int id) const;
    void setChecked(int id, bool checked);
    // Checks checkId and clears every other check or radio button whose id
    // lies in [firstId, lastId].
    void checkRadioButton(int firstId, int lastId, int checkId);
    int selectedIndex(int id) const;  // index in the sorted list, -1 for none
    void setSelectedIndex(int id, int index);
    void setPicture(int id, const QPixmap &picture);
    // Focus to control id; an edit field gets its whole text selected.
    void focusControl(int id);

    // A menu bar above the template's client area (the main windows).
    void setMenuBar(QMenuBar *menuBar);

    // ---- fields ---------------------------------------------------------
    Exchange &exchange() { return exchange_; }
    // Writes every member into its field.
    void showFields();
    // Reads the fields into the members; on the first failure shows its
    // message, moves the focus to that field with its text selected and
    // returns false.
    bool readFields();

    // ---- commands -------------------------------------------------------
    // Runs the command of control id as a click of it would.
    void sendCommand(int id) { onCommand(id); }

    // ---- long calls -----------------------------------------------------
    // Runs call off the user interface thread and returns its result. Until
    // it returns: the controls in disable are disabled (and enabled again
    // after), user input and closing are refused, and a progress bar runs
    // over timeout (the longest the call is expected to take).
    template <class Call>
    auto runLongCall(std::initializer_list<int> disable, std::chrono::milliseconds timeout, Call &&call) {
        const auto busy = beginBusy(disable, timeout);
        return waitOffUiThread(std::forward<Call>(call));
    }
    bool isBusy() const { return busy_ != nullptr; }
    QProgressBar *progressBar() const { return progressBar_; }

protected:
    // Called when the dialog starts to run, before it is seen. The default
    // shows the fields. Returns whether it set the focus itself; if not, the
    // first enabled tab stop gets it.
    virtual bool onInitDialog();
    // A click on button id (push, radio or check button), or Return / Escape
    // turned into command kIdOk / kIdCancel. The default runs onOk for kIdOk
    // and onCancel for kIdCancel.
    virtual void onCommand(int id);
    // A Return key press, before any control sees it. Return true to take it.
    virtual bool onReturnKey();
    // The title bar's close button or the window manager's close. The
    // default runs onCancel.
    virtual void onSystemClose();
    // The default OK path: read the fields; on success accept, otherwise stay
    // open after the message.
    virtual void onOk();
    // The default Cancel path: reject without reading.
    virtual void onCancel();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class DialogControls;
    friend class BusyState;

    // Ends a busy state and returns the dialog to the state before it.
    struct BusyEnd {
        Dialog *dialog;
        BusyState *previous;
        void operator()(BusyState *state) const;
    };
    std::unique_ptr<BusyState, BusyEnd> beginBusy(std::initializer_list<int> disable,
                                                  std::chrono::milliseconds timeout);

    void runInitialisation();
    void focusFirstTabStop();
    void giveFocus(QWidget *widget);
    // Whether a Return press was handled (false: let the control have it).
    bool handleReturn(QObject *watched);
    bool isListPopup(QObject *watched) const;

    int templateId_;
    QWidget *client_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    QHash<int, QWidget *> controls_;
    QHash<int, QLabel *> buddyLabels_;
    QList<QWidget *> tabStops_;  // in template order
    QList<QObject *> listPopups_;
    int defaultButtonId_ = kIdOk;

    Exchange exchange_;
    std::unique_ptr<DialogControls> controlAccess_;
    Messages *messages_ = nullptr;
    std::unique_ptr<Messages> ownMessages_;

    bool initialising_ = false;
    bool initialised_ = false;
    bool endedWhileInitialising_ = false;
    BusyState *busy_ = nullptr;
};

}  // namespace dialogkit
