// The base of velkpanel's operation dialogs. It holds what the main window
// hands every one of them (board, demoMode, the run's session) and the
// shapes they share, so that a dialog class is its template, its members,
// its exchange list and the few lines of its own behaviour:
//
//   CVelkGetDate::CVelkGetDate(QWidget* parent) : OperationDialog(getDateTemplate(), parent) {
//       exchange().byte(kDayField, day).byte(kMonthField, month).smallInteger(kYearField, year);
//       queryOnOpenAnd(kRetrieveButton, [this] { readDate(); });
//       onButton(kCancelButton, [this] { acceptingClose(); });
//   }
//   void CVelkGetDate::readDate() {
//       VelkDate date{};
//       if (!succeeded(VELK_getDate(board, &date), "Could not retrieve date!!")) return;
//       ...; showFields();
//   }
#pragma once

#include <QHash>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "dialogkit/dialog.h"
#include "hostclock/host_time.h"
#include "session.h"
#include "time_of_year.h"
#include "velk_api.h"

namespace velkpanel {

// The names every dialog's template table is written in.
using dialogkit::ControlKind;
using dialogkit::kEditField;
using dialogkit::kNoControlId;
using dialogkit::kReadOnly;
using dialogkit::kTabStop;

// What the main window gives every operation dialog.
struct Handover {
    VelkBoard *board;
    bool demoMode;
    Session *session;  // the run's clock, generator, alternation flags and message boxes
};

// The hand-over of a run: the board its session holds, whether that is the
// demonstration handle, and the session.
inline Handover handoverFrom(Session &session) { return Handover{session.board().get(), session.demoMode(), &session}; }

class OperationDialog : public dialogkit::Dialog {
public:
    explicit OperationDialog(const dialogkit::DialogTemplate &dialogTemplate, QWidget *parent = nullptr);
    ~OperationDialog() override;

    VelkBoard *board = nullptr;  // borrowed from the main window: never closed or freed here
    bool demoMode = false;

    // Sets board and demoMode, and takes the session's clock, generator,
    // flags and message boxes.
    void takeHandover(const Handover &handover);
    // The run's session; a dialog made without one gets a session of its own
    // (real clock, real boxes).
    Session &session();

protected:
    // ---- commands ---------------------------------------------------------
    // Button id (a click, or Return while it has the focus) runs handler.
    void onButton(int id, std::function<void()> handler);
    // Every Return key press, whichever control has the focus (an open list
    // too), runs button id's handler and goes no further.
    void returnRuns(int id);
    // The buttons of a dialog that sets something: button setId (and every
    // Return, wherever the focus is) runs set, or in demonstration mode sets
    // nothing and is the accepting close; button cancelId is the accepting
    // close.
    void setAndCancel(int setId, int cancelId, std::function<void()> set);
    // query runs when the dialog opens, in place of the framework's showing
    // of the fields, and again on button id.
    void queryOnOpenAnd(int id, std::function<void()> query);
    // True while the opening query runs.
    bool opening() const { return opening_; }

    // ---- outcomes ---------------------------------------------------------
    // A library status: true for success; otherwise the dialog's failure
    // message is shown (the status itself never is) and false returned.
    bool succeeded(uint8_t status, const char *failureMessage);
    // The accepting close: read the fields and end with OK; a field that
    // does not read shows its message and the dialog stays open.
    void acceptingClose() { onOk(); }
    // A set that closes the dialog when it succeeds and reports when not.
    void setThenAccept(uint8_t status, const char *failureMessage) {
        if (succeeded(status, failureMessage)) acceptingClose();
    }

    // ---- the host clock and waits -----------------------------------------
    hostclock::HostTime hostUtc() { return session().clock().nowUtc(); }
    // A board wait (call returns its status) run off the user interface
    // thread: the dialog keeps painting, the disable buttons are off and
    // closing is refused until it returns, with the time-out's progress shown.
    uint8_t waitForBoard(std::initializer_list<int> disable, std::chrono::milliseconds timeout,
                         const std::function<uint8_t()> &call);
    // A demonstration pause, run the same way.
    void demoPause(std::initializer_list<int> disable, std::chrono::milliseconds length);

    bool onInitDialog() override;
    void onCommand(int id) override;
    bool onReturnKey() override;

private:
    QHash<int, std::function<void()>> buttons_;
    std::function<void()> openingQuery_;
    int returnButton_ = 0;
    bool opening_ = false;
    Session *session_ = nullptr;
    std::unique_ptr<Session> ownSession_;
};

}  // namespace velkpanel
