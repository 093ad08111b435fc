// Running a blocking call (a board wait that may last seconds) on a pool
// thread while the user interface thread keeps handling events, so windows
// keep painting. To its caller the call reads as if it had blocked: the
// result (or the exception) comes back on the calling thread.
//
// The call must not touch widgets; whatever it captures by reference stays
// valid because the caller waits for it.
#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace dialogkit {

template <class Call>
auto waitOffUiThread(Call &&call) -> std::invoke_result_t<Call &> {
    using Result = std::invoke_result_t<Call &>;
    std::exception_ptr error;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);

    if constexpr (std::is_void_v<Result>) {
        watcher.setFuture(QtConcurrent::run([&call, &error] {
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
        }));
        if (!watcher.isFinished()) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<Result> result;
        watcher.setFuture(QtConcurrent::run([&call, &error, &result] {
            try {
                result.emplace(call());
            } catch (...) {
                error = std::current_exception();
            }
        }));
        if (!watcher.isFinished()) loop.exec();
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

}  // namespace dialogkit
