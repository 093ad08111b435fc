/*
 * Runs velkctl's entry point in the test process and gathers its exit status and output into a
 * Result that tests can compare or parse. Command lines go through runAsTyped; run first adds the
 * board's name, and start does the same on another thread, which is why TestHost guards its time
 * and its list of sleeps with a mutex. Faults and queries take a separate path, over the board's
 * control socket.
 */
#include "cli_harness.h"

#include <sstream>

namespace velk::clitest {

std::chrono::system_clock::time_point TestHost::utcNow() {
    std::lock_guard guard(mutex_);
    return utc_;
}

void TestHost::sleepUntil(std::chrono::system_clock::time_point t) {
    std::lock_guard guard(mutex_);
    sleeps_.push_back(t);
    // A time already past is recorded but does not turn the clock back.
    if (t > utc_) utc_ = t;
}

void TestHost::setUtc(std::chrono::system_clock::time_point t) {
    std::lock_guard guard(mutex_);
    utc_ = t;
}

std::vector<std::chrono::system_clock::time_point> TestHost::sleeps() {
    std::lock_guard guard(mutex_);
    return sleeps_;
}

Json Result::json() const {
    try {
        return Json::parse(out);
    } catch (const Json::exception &e) {
        // Marks the test as failed without throwing, so the caller goes on with a null value.
        ADD_FAILURE() << "not one JSON document: " << e.what() << "\n" << out;
        return nullptr;
    }
}

std::vector<Json> Result::jsonLines() const {
    std::vector<Json> lines;
    std::istringstream text(out);
    std::string line;
    while (std::getline(text, line)) {
        try {
            lines.push_back(Json::parse(line));
        } catch (const Json::exception &e) {
            ADD_FAILURE() << "not a JSON line: " << line;
        }
    }
    return lines;
}

std::ostream &operator<<(std::ostream &os, const Result &r) {
    return os << "exit " << r.exit << "\n--- out\n" << r.out << "--- err\n" << r.err;
}

Velkctl::Velkctl(uint16_t model) : board(model) {}

Result Velkctl::runAsTyped(const std::vector<std::string> &args) {
    std::ostringstream out, err;
    Result r;
    r.exit = cli::run(args, out, err, host);
    r.out = out.str();
    r.err = err.str();
    return r;
}

Result Velkctl::run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-d", board.name()});
    return runAsTyped(args);
}

std::future<Result> Velkctl::start(std::vector<std::string> args) {
    // The arguments are copied, but this is captured as a pointer, so the Velkctl must outlive the
    // run.
    return std::async(std::launch::async, [this, args] { return run(args); });
}

std::string Velkctl::controlPath() const { return board.dir() + "/" + board.name() + ".control"; }

std::string Velkctl::control(const std::string &line) {
    ControlClient client(controlPath());
    return client.command(line);
}

std::vector<std::string> Velkctl::controlLines(const std::string &line) {
    ControlClient client(controlPath());
    std::vector<std::string> lines{client.command(line)};
    std::size_t more = 0;
    // An answer such as "ok lines=3" announces three more lines; any other answer is returned
    // alone.
    if (std::sscanf(lines[0].c_str(), "ok lines=%zu", &more) == 1)
        for (std::size_t i = 0; i < more; ++i) lines.push_back(client.readLine().value_or(""));
    return lines;
}

::testing::AssertionResult Contains(const Json &actual, const Json &expected) {
    // Only the members of expected are visited, so extra members in actual are ignored at every
    // depth.
    if (expected.is_object()) {
        if (!actual.is_object()) return ::testing::AssertionFailure() << actual << " is not an object";
        for (const auto &[key, value] : expected.items()) {
            if (!actual.contains(key)) return ::testing::AssertionFailure() << "no \"" << key << "\" in " << actual;
            if (auto inner = Contains(actual[key], value); !inner)
                return ::testing::AssertionFailure() << "\"" << key << "\": " << inner.message();
        }
        return ::testing::AssertionSuccess();
    }
    // Arrays and plain values are compared whole; 56 equals 56.0, but there is no tolerance for
    // fractions.
    if (actual != expected) return ::testing::AssertionFailure() << actual << " is not " << expected;
    return ::testing::AssertionSuccess();
}

}  // namespace velk::clitest
