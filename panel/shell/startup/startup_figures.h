// The figures of a start-up, taken alike by velkpanel's start-up probe and by
// the start-up benchmark's yardstick (bench/panel_minimal_dialog.cpp), so that
// the two programs' lines compare. A header of Qt Core alone: the yardstick
// includes it and stays the least a Qt Widgets program is.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>
#include <ctime>

namespace velkpanel::startup {

inline long long epochMicros() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// CPU time of the whole process (every thread, user and system) so far.
inline long long cpuMicros() {
    timespec time{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0) return -1;
    return time.tv_sec * 1000000LL + time.tv_nsec / 1000;
}

// The peak resident memory so far, in kB; -1 when it cannot be read.
inline long peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace velkpanel::startup
