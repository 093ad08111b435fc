// Readings told to the service manager: the first one, made or not, makes
// the service ready; each one after it becomes the status line that
// `systemctl status` shows.
#pragma once

#include <string>

#include "reading_sink.h"
#include "service_notifier.h"

namespace syncwright {

// The status line for `reading`, its health and bound (boundStatusText)
// beside the offset: "locked, error bound 150 ns; offset +0.250012 s, delay
// 21 us", "holdover, reference lost 12 min ago, error bound 4.3 us; offset
// ...", or "unlocked; no reading: board not synchronized".
std::string serviceStatusText(const Reading &reading);

class NotifierSink final : public ReadingSink {
public:
    explicit NotifierSink(ServiceNotifier &notifier) : notifier_(notifier) {}

    void take(const Reading &reading) override;

private:
    ServiceNotifier &notifier_;
    bool ready_ = false;
};

}  // namespace syncwright
