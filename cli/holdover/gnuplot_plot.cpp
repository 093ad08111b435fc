/*
 * Draws a holdover run as a PNG by writing a gnuplot script and running gnuplot on it.
 * drawHoldoverPlot puts the script in one scratch file, sends gnuplot's error output to a second
 * one and waits for the program to end; on failure the first lines of that second file go into the
 * exception. findGnuplot is separate, so that a caller can look for the program before a long run.
 * Both scratch files go with the objects that own them, also when an exception leaves the
 * function.
 */
#include "gnuplot_plot.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "measure_values.h"

// POSIX leaves this declaration to the program; posix_spawn hands the environment on to gnuplot.
extern char **environ;

namespace velk::cli {
namespace {

// A gnuplot string in single quotes, where only ' itself is doubled.
std::string quoted(const std::string &text) {
    std::string q = "'";
    for (char ch : text) {
        // A line break would end the gnuplot command inside the string.
        if (ch == '\n' || ch == '\r') ch = ' ';
        q += ch;
        if (ch == '\'') q += '\'';
    }
    return q + "'";
}

// A file of its own under $TMPDIR (or /tmp), removed with the object.
class ScratchFile {
public:
    explicit ScratchFile(const char *stem) {
        const char *dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/velkctl-" + stem + "-XXXXXX";
        // mkstemp writes the real name over the six X in place, so path_ is the file's name only
        // from here on.
        const int fd = mkstemp(path_.data());
        if (fd < 0)
            throw std::runtime_error("cannot make a file for gnuplot in " + path_ + ": " + std::strerror(errno));
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    // A copy's destructor would remove the file while the other object still names it.
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

std::string script(const std::string &png, const HoldoverPlot &plot) {
    std::ostringstream s;
    // The default six digits would print 1234567.5 s as 1.23457e+06 and merge neighbouring pulses
    // of a long run.
    s.precision(12);
    s << "set terminal pngcairo size 1200,700 font 'DejaVu Sans,11'\n"
      << "set output " << quoted(png) << "\n"
      << "set title " << quoted(plot.title) << "\n"
      << "set xlabel 'seconds since the freewheel began'\nset ylabel 'time error (us)'\n"
      << "set grid\nset key outside right top\n"
      // Room above and below, so that limit lines at the edge stay in sight.
      << "set offsets 0, 0, graph 0.08, graph 0.08\n";
    s << "$pulses << EOD\n";
    double largest = 0, span = 0;
    for (const DriftPoint &p : plot.points) {
        s << p.seconds << ' ' << p.error * 1e6 << '\n';
        largest = std::fmax(largest, std::fabs(p.error));
        span = std::fmax(span, p.seconds);
    }
    s << "EOD\n";
    std::string plots =
        "$pulses using 1:2 with points pt 7 ps 0.4 lc rgb '#1f77b4' title 'pulses (tag + half its 1 us step)'";
    if (plot.fit) {
        s << "$fit << EOD\n";
        constexpr int kSteps = 400;
        for (int i = 0; i <= kSteps; ++i) {
            // 401 points from the start to the last pulse: a span of 800 s gets one every 2 s.
            const double t = span * i / kSteps;
            s << t << ' ' << plot.fit->at(t) * 1e6 << '\n';
        }
        s << "EOD\n";
        plots += ", $fit using 1:2 with lines lw 2 lc rgb '#d62728' title 'fit x0 + y0 t + D t^2/2'";
    }
    // The limits the error reached, and the next one above it.
    for (double limit : plot.limits) {
        char line[160];
        // Each limit is a pair of lines, as the error may run either way: 1e-5 s gives 10 and -10,
        // and only the first has a title, so the key names the limit once.
        std::snprintf(line, sizeof line,
                      ", %.12g with lines dt 2 lc rgb '#555555' title %s, %.12g with lines dt 2 "
                      "lc rgb '#555555' notitle",
                      limit * 1e6, quoted("limit " + limitText(limit)).c_str(), -limit * 1e6);
        plots += line;
        // Relies on limits sorted smallest first. With errors up to 3 us and limits of 1, 10 and
        // 100 us, the lines at 1 and 10 are drawn; one at 100 would flatten the curve.
        if (limit > largest) break;
    }
    // At least 1 s wide, since a lone pulse at 0 would leave gnuplot an empty range.
    s << "set xrange [0:" << std::fmax(span, 1.0) << "]\n";
    s << "plot " << plots << "\n";
    return s.str();
}

std::string firstLines(const std::string &path) {
    std::ifstream in(path);
    std::string text, line;
    for (int i = 0; i < 4 && std::getline(in, line); ++i) text += (text.empty() ? "" : "; ") + line;
    return text;
}

}  // namespace

std::optional<std::string> findGnuplot() {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH stands for the current directory, which is not searched here.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/gnuplot";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

void drawHoldoverPlot(const std::string &gnuplot, const std::string &path, const HoldoverPlot &plot) {
    const ScratchFile commands("plot"), errors("plot-errors");
    {
        std::ofstream out(commands.path());
        out << script(path, plot);
        // The script must be on disk before gnuplot opens it, and a write that failed shows up
        // here at the latest.
        if (!out.flush()) throw std::runtime_error("cannot write gnuplot's commands to " + commands.path());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.path().c_str(), O_WRONLY | O_TRUNC, 0);
    std::string program = gnuplot, file = commands.path();
    char *argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, gnuplot.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) throw std::runtime_error("cannot run " + gnuplot + ": " + std::strerror(spawned));
    int status = 0;
    // A signal, such as a stop request, may interrupt the wait; leaving then would remove the
    // script while gnuplot still reads it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string said = firstLines(errors.path());
        throw std::runtime_error("gnuplot could not draw " + path + (said.empty() ? "" : ": " + said));
    }
}

}  // namespace velk::cli
