// Log lines: the priority prefix only on the journal's own stream (named by
// JOURNAL_STREAM as device:inode), one line per message, whole lines even
// from two threads.
#include "journal_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace syncwright {
namespace {

// Both ends of a pipe for a log to write into and a test to read back. An end set to -1 is already
// closed and the destructor skips it, so code that closes an end by hand must set it to -1 too, or
// the number would be closed a second time.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
    }
    // Everything written so far, once the write end is closed.
    std::string drain() {
        // The write end goes first, as read reports the end of the data only once no writer is
        // left. Whatever was logged before must fit in the pipe's buffer, since nothing reads
        // until here.
        close(write);
        write = -1;
        std::string text;
        char buffer[4096];
        // The :: is needed because the member read hides the system call.
        for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
};

std::string streamName(int fd) {
    struct stat st {};
    fstat(fd, &st);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

TEST(JournalStream, MatchesOnlyTheStreamItNames) {
    Pipe journal;
    Pipe other;
    const std::string name = streamName(journal.write);
    struct stat st {};
    fstat(journal.write, &st);

    EXPECT_TRUE(isJournalStream(journal.write, name.c_str()));
    EXPECT_FALSE(isJournalStream(other.write, name.c_str()));
    // Same descriptor and device, with only the inode off by one, so a match on the device alone
    // would fail here.
    const std::string otherInode = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
    EXPECT_FALSE(isJournalStream(journal.write, otherInode.c_str()));
    // Incomplete or padded names. For a stream named 14:5021 the two cut ones are "14:" and
    // ":5021".
    for (const std::string &bad :
         {std::string(), std::string(":"), name.substr(0, name.find(':') + 1), name.substr(name.find(':')), " " + name,
          name + " ", name + ":1", std::to_string(st.st_ino), std::string("a:b")})
        EXPECT_FALSE(isJournalStream(journal.write, bad.c_str())) << '"' << bad << '"';
    // Null is what getenv gives when the variable is not set.
    EXPECT_FALSE(isJournalStream(journal.write, nullptr));
    EXPECT_FALSE(isJournalStream(-1, name.c_str()));
}

TEST(JournalStream, TheEnvironmentDecidesThePrefix) {
    Pipe stream;
    setenv("JOURNAL_STREAM", streamName(stream.write).c_str(), 1);
    // Each check builds a new log after the environment has changed, so nothing is said about a
    // log that already exists.
    EXPECT_TRUE(JournalLog(stream.write).prefixed());
    unsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(JournalLog(stream.write).prefixed());
}

struct LineCase {
    bool prefixed;
    LogLevel level;
    std::string message;
    std::string line;
};

class JournalLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(JournalLines, OneLinePerMessage) {
    const LineCase &c = GetParam();
    Pipe stream;
    // withPrefix sets the choice directly, so these cases do not depend on JOURNAL_STREAM.
    JournalLog log = JournalLog::withPrefix(stream.write, c.prefixed);
    EXPECT_EQ(log.line(c.level, c.message), c.line);
    log.write(c.level, c.message);
    EXPECT_EQ(stream.drain(), c.line);
}

// The expected line includes its newline. In "first\nsecond\r\n" the inner break becomes a space
// and the trailing breaks go, leaving one newline at the end; an escape byte comes out as the four
// visible characters \x1b.
INSTANTIATE_TEST_SUITE_P(
    PrefixesAndBreaks, JournalLines,
    ::testing::Values(LineCase{true, LogLevel::Error, "cannot open velkpci0", "<3>cannot open velkpci0\n"},
                      LineCase{true, LogLevel::Warning, "chrony socket refused", "<4>chrony socket refused\n"},
                      LineCase{true, LogLevel::Notice, "started", "<5>started\n"},
                      LineCase{true, LogLevel::Info, "offset +0.250000 s", "<6>offset +0.250000 s\n"},
                      LineCase{true, LogLevel::Debug, "sample 3 of 8", "<7>sample 3 of 8\n"},
                      LineCase{false, LogLevel::Error, "cannot open velkpci0", "cannot open velkpci0\n"},
                      // A second line would be a journal entry without a priority.
                      LineCase{true, LogLevel::Error, "first\nsecond\r\n", "<3>first second\n"},
                      LineCase{false, LogLevel::Error, "path /tmp/\x1b[2J\x7f: refused",
                               "path /tmp/\\x1b[2J\\x7f: refused\n"},
                      LineCase{false, LogLevel::Info, "", "\n"},
                      // Without the prefix, text that looks like one stays as it is.
                      LineCase{false, LogLevel::Info, "<1>not a priority", "<1>not a priority\n"}));

TEST(JournalLines, TheTagFollowsThePriority) {
    Pipe stream;
    EXPECT_EQ(JournalLog::withPrefix(stream.write, true, "syncwright: ").line(LogLevel::Warning, "late"),
              "<4>syncwright: late\n");
    EXPECT_EQ(JournalLog::withPrefix(stream.write, false, "syncwright: ").line(LogLevel::Warning, "late"),
              "syncwright: late\n");
    unsetenv("JOURNAL_STREAM");
    EXPECT_EQ(JournalLog(stream.write, "syncwright: ").line(LogLevel::Error, "x"), "syncwright: x\n");
}

TEST(JournalLines, TwoThreadsNeverInterleaveWithinALine) {
    Pipe stream;
    JournalLog log = JournalLog::withPrefix(stream.write, true);
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    // The 400 lines of 204 bytes make 81600 bytes, more than a Linux pipe holds by default, so a
    // reader has to run alongside the writers or they would block.
    constexpr int kLines = 200;
    std::thread other([&] {
        for (int i = 0; i < kLines; ++i) log.info(a);
    });
    std::string text;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(stream.read, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
    });
    for (int i = 0; i < kLines; ++i) log.error(b);
    other.join();
    // Only after both writers are done may the end be closed; that ends the reader's loop, and
    // text is safe to use once the reader is joined.
    close(stream.write);
    stream.write = -1;
    reader.join();

    std::istringstream lines(text);
    // A mixed line fails the comparison, and a lost or split one fails the count.
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_TRUE(line == "<6>" + a || line == "<3>" + b) << line;
    EXPECT_EQ(count, 2 * kLines);
}

}  // namespace
}  // namespace syncwright
