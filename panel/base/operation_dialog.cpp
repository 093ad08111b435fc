/*
 * Routes a dialog's buttons, Return key and opening through handlers that derived constructors
 * register by control id. A press looks its id up in one table, and ids without a handler fall
 * through to the framework. Handlers run after the hand-over, so they see the board, mode and
 * session it set.
 */
#include "operation_dialog.h"

namespace velkpanel {

OperationDialog::OperationDialog(const dialogkit::DialogTemplate &dialogTemplate, QWidget *parent)
    : Dialog(dialogTemplate, parent) {}

OperationDialog::~OperationDialog() = default;

void OperationDialog::takeHandover(const Handover &handover) {
    board = handover.board;
    demoMode = handover.demoMode;
    session_ = handover.session;
    if (session_ != nullptr) setMessages(session_->messages());
}

// A session made here is kept for the dialog's life, so its generator and alternation flags carry
// on between calls.
Session &OperationDialog::session() {
    if (session_ != nullptr) return *session_;
    if (!ownSession_) ownSession_ = std::make_unique<Session>();
    return *ownSession_;
}

// Registering an id again replaces its earlier handler.
void OperationDialog::onButton(int id, std::function<void()> handler) { buttons_.insert(id, std::move(handler)); }

void OperationDialog::returnRuns(int id) { returnButton_ = id; }

void OperationDialog::setAndCancel(int setId, int cancelId, std::function<void()> set) {
    onButton(setId, [this, set = std::move(set)] {
        // Tested at the press, not at registration: constructors register before takeHandover()
        // sets demoMode.
        if (demoMode)
            acceptingClose();
        else
            set();
    });
    returnRuns(setId);
    onButton(cancelId, [this] { acceptingClose(); });
}

void OperationDialog::queryOnOpenAnd(int id, std::function<void()> query) {
    // Copied first, because the next line moves query away.
    openingQuery_ = query;
    onButton(id, std::move(query));
}

bool OperationDialog::succeeded(uint8_t status, const char *failureMessage) {
    if (status == VELK_SUCCESS) return true;
    report(QString::fromUtf8(failureMessage));
    return false;
}

uint8_t OperationDialog::waitForBoard(std::initializer_list<int> disable, std::chrono::milliseconds timeout,
                                      const std::function<uint8_t()> &call) {
    return runLongCall(disable, timeout, call);
}

void OperationDialog::demoPause(std::initializer_list<int> disable, std::chrono::milliseconds length) {
    // Fetched before the wait starts, since session() may have to create one.
    Session &run = session();
    runLongCall(disable, length, [&run, length] { run.pause(length); });
}

bool OperationDialog::onInitDialog() {
    if (!openingQuery_) return Dialog::onInitDialog();
    opening_ = true;
    openingQuery_();
    opening_ = false;
    return false;
}

void OperationDialog::onCommand(int id) {
    const auto handler = buttons_.constFind(id);
    if (handler != buttons_.constEnd())
        (*handler)();
    else
        Dialog::onCommand(id);
}

bool OperationDialog::onReturnKey() {
    // 0 means no button was chosen, so the key is left unhandled.
    if (returnButton_ == 0) return false;
    onCommand(returnButton_);
    return true;
}

}  // namespace velkpanel
