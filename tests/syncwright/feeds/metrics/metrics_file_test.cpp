// The metrics file: the atomic replacement step by step (each failure leaves
// the old file and no temporary), the counts the sink keeps over readings,
// and a writer killed with SIGKILL at random moments.
#include "metrics_file.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "atomic_file.h"
#include "child_process.h"
#include "emulator_fixture.h"
#include "metrics_loop_text.h"
#include "metrics_text.h"

namespace syncwright {
namespace {

using velk::testing::readFile;
using velk::testing::TempDir;

// Names of all entries, hidden ones included, since the temporaries begin with a dot. The order is
// whatever readdir gives, so a comparison with a whole list is only sound for a single expected
// name.
std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// 0 when there is no file.
ino_t inodeOf(const std::string &path) {
    // A replacement by rename brings another inode to the path, while writing in place keeps it;
    // the crash test tells by this that its writer has replaced the file.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Writes in place, without the code under test, so that a test's starting file doesn't depend on
// it. A failed ASSERT returns from this helper only; the calling test goes on.
void writePlain(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// The dot goes before the last path component and the directory stays as it is, so the temporary
// lies in the same directory as its target, as a rename within one file system needs. What is
// appended after ".tmp-" keeps the name from ending in ".prom".
TEST(TemporaryFilePrefix, HiddenBesideTheFileAndNotEndingInItsExtension) {
    EXPECT_EQ(temporaryFilePrefix("velk.prom"), ".velk.prom.tmp-");
    EXPECT_EQ(temporaryFilePrefix("/run/syncwright/velk.prom"), "/run/syncwright/.velk.prom.tmp-");
    EXPECT_EQ(temporaryFilePrefix("/velk.prom"), "/.velk.prom.tmp-");
    EXPECT_EQ(temporaryFilePrefix("dir/velk.prom"), "dir/.velk.prom.tmp-");
}

TEST(ReplaceFileAtomically, ReplacesTheFileWithTheGivenModeWhateverTheUmask) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    writePlain(path, "old\n");
    // Under this umask a file created with 0644 would come out as 0600, so the mode has to be set
    // apart from the creation. The umask belongs to the whole process and is put back before any
    // check can end the test.
    const mode_t previous = umask(077);
    EXPECT_EQ(replaceFileAtomically(path, "new\n", 0644), 0);
    umask(previous);
    EXPECT_EQ(readFile(path), "new\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"velk.prom"});
}

TEST(ReplaceFileAtomically, ShortAndInterruptedWritesStillWriteEverything) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    AtomicFileOps ops = AtomicFileOps::system();
    int calls = 0;
    // Each third call is interrupted and the others take one byte, whatever size was asked for.
    // The 46 bytes of the text thus need 68 calls, 22 of them interrupted; a writer that took a
    // short count for the whole, or EINTR for a failure, would not get the full text into place.
    ops.write = [&](int fd, const void *data, std::size_t) -> ssize_t {
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, 1);
    };
    const std::string text = "velk_sync_readings_total{device=\"velkpci0\"} 3\n";
    EXPECT_EQ(replaceFileAtomically(path, text, 0644, ops), 0);
    EXPECT_EQ(readFile(path), text);
}

// The error is both what the failing step puts in errno and what replaceFileAtomically must
// return.
struct FailureCase {
    const char *name;
    int error;
    // Which step fails: "write", "late-write" (after some bytes), "fsync", "rename".
    std::string step;
};

// Test names show the case's name, not its bytes.
void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class ReplaceFileFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReplaceFileFailure, LeavesTheOldFileAndNoTemporary) {
    const FailureCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    writePlain(path, "old\n");
    AtomicFileOps ops = AtomicFileOps::system();
    int writes = 0;
    // For "late-write" the first call takes only 2 bytes, so the writer has to come back for the
    // rest and fails there, with "ne" already in the temporary. The other steps pass the full size
    // through, so that the write succeeds and the later step is reached.
    ops.write = [&](int fd, const void *data, std::size_t size) -> ssize_t {
        ++writes;
        if (c.step == "write" || (c.step == "late-write" && writes > 1)) {
            errno = c.error;
            return -1;
        }
        return ::write(fd, data, c.step == "late-write" ? 2 : size);
    };
    ops.fsync = [&](int fd) {
        if (c.step == "fsync") {
            errno = c.error;
            return -1;
        }
        return ::fsync(fd);
    };
    ops.rename = [&](const char *from, const char *to) {
        if (c.step == "rename") {
            errno = c.error;
            return -1;
        }
        return std::rename(from, to);
    };

    // The result is the errno value itself, not -1. It has to outlast the cleanup, whose own calls
    // may change errno.
    EXPECT_EQ(replaceFileAtomically(path, "new contents\n", 0644, ops), c.error);
    EXPECT_EQ(readFile(path), "old\n");
    // The directory must hold the old file and nothing else, which shows that the temporary was
    // removed on this path too.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"velk.prom"});
}

INSTANTIATE_TEST_SUITE_P(Steps, ReplaceFileFailure,
                         ::testing::Values(FailureCase{"DiskFull", ENOSPC, "write"},
                                           FailureCase{"DiskFullHalfWay", ENOSPC, "late-write"},
                                           FailureCase{"FlushFails", EIO, "fsync"},
                                           FailureCase{"RenameFails", EXDEV, "rename"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReplaceFileAtomically, TheDirectoryFlushIsReportedUnlessUnsupported) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    // EINVAL is how a file system says that it can't flush a directory, and it counts as success;
    // EIO is a real failure and comes back to the caller, although the new text is already
    // readable.
    for (int error : {EINVAL, EIO}) {
        AtomicFileOps ops = AtomicFileOps::system();
        int flushes = 0;
        ops.fsync = [&](int fd) {
            if (++flushes == 2) {  // the first flush is the file's, the second the directory's
                errno = error;
                return -1;
            }
            return ::fsync(fd);
        };
        const std::string text = "written " + std::to_string(error) + "\n";
        EXPECT_EQ(replaceFileAtomically(path, text, 0644, ops), error == EINVAL ? 0 : EIO);
        // The rename happened before the flush; the new file is in place either way.
        EXPECT_EQ(readFile(path), text);
    }
}

// The first three paths have no usable file name at their end: nothing, an empty component and
// "..". They give EINVAL, whereas a good name in a directory that doesn't exist gives ENOENT.
TEST(ReplaceFileAtomically, PathsThatNameNoFileAreRefused) {
    TempDir dir;
    EXPECT_EQ(replaceFileAtomically("", "x", 0644), EINVAL);
    EXPECT_EQ(replaceFileAtomically(dir.path() + "/", "x", 0644), EINVAL);
    EXPECT_EQ(replaceFileAtomically(dir.path() + "/..", "x", 0644), EINVAL);
    EXPECT_EQ(replaceFileAtomically(dir.path() + "/missing/velk.prom", "x", 0644), ENOENT);
    // A directory where the file should be: the rename fails, nothing is left behind.
    ASSERT_EQ(mkdir((dir.path() + "/velk.prom").c_str(), 0755), 0);
    EXPECT_EQ(replaceFileAtomically(dir.path() + "/velk.prom", "x", 0644), EISDIR);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"velk.prom"});
}

// Whatever is put where the file was, at any time, is never replaced: the
// write is refused with the reason and leaves no temporary behind.
TEST(ReplaceFileAtomically, NeverReplacesAnythingButARegularFile) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    // Uses lstat so that a link is seen as a link and not as what it points to; 0 means that
    // nothing is there.
    const auto kindOf = [&] {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    };
    // Making a device node needs privilege, so that case is left out for other users.
    const bool root = ::geteuid() == 0;
    const struct {
        const char *what;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, EEXIST},
        {"a directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, EISDIR},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0644), 0);
             // The target is relative and is resolved from the link's own directory, where the
             // FIFO was just made.
             ASSERT_EQ(symlink("velk.prom.fifo", path.c_str()), 0);
         },
         EEXIST},
        {"a character device", [&] { ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }, EEXIST},
    };
    for (const auto &c : cases) {
        if (!root && std::string(c.what) == "a character device") continue;
        SCOPED_TRACE(c.what);
        // Writing a regular file first shows that the path can be written when nothing stands in
        // the way, so the refusal below is due to what the case puts there.
        ASSERT_EQ(replaceFileAtomically(path, "before\n", 0644), 0);
        ASSERT_EQ(unlink(path.c_str()), 0);
        c.make();
        const auto kind = kindOf();
        const ReplaceOutcome outcome = replaceFile(path, "new\n", ReplaceOptions{0644, false});
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(outcome.replaced);
        EXPECT_NE(outcome.reason.find("not a regular file"), std::string::npos) << outcome.reason;
        // The path must still hold the same kind of thing: a link replaced by a regular file, for
        // example, would show here.
        EXPECT_EQ(kindOf(), kind);
        // Only temporaries are looked for, because the link's case rightly has a second entry, the
        // FIFO behind it.
        for (const std::string &name : entries(dir.path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        std::filesystem::remove_all(path);
        // Removing a link leaves its target, so the FIFO needs a removal of its own; in the other
        // cases there is nothing to remove here.
        std::filesystem::remove_all(path + ".fifo");
    }
}

// The sink's file turned into a FIFO while the program runs: the readings
// go on being counted, the FIFO is left alone with the reason told, and the
// file comes back once the path is free again.
TEST(MetricsFile, APathThatStopsBeingAFileIsSkippedNotReplaced) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    MetricsFile metrics(path, "velkpci0");
    ASSERT_EQ(metrics.record(MetricsReading::success(0.25, 4e-6, 1.0)), 0);
    EXPECT_EQ(metricsPathProblem(path), "");
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(metricsPathProblem(path), "it is a FIFO, not a regular file");
    // The write is refused, but the reading has been counted by then: the total of 3 at the end
    // includes it, although only two writes got through.
    EXPECT_EQ(metrics.record(MetricsReading::success(0.5, 4e-6, 2.0)), EEXIST);
    EXPECT_EQ(metrics.writeProblem(), "it is a FIFO, not a regular file");
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(metrics.record(MetricsReading::success(0.75, 4e-6, 3.0)), 0);
    // A write that gets through clears the problem, so the text never outlives its cause.
    EXPECT_EQ(metrics.writeProblem(), "");
    EXPECT_NE(readFile(path).value_or("").find("velk_sync_readings_total{device=\"velkpci0\"} 3"), std::string::npos);
}

// The sink's counts over a run of readings, and the file after each one.
TEST(MetricsFile, CountsReadingsAndFailuresAndKeepsTheLastOffset) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    MetricsFile metrics(path, "velkpci0");
    EXPECT_FALSE(readFile(path)) << "nothing is written before the first reading";

    ASSERT_EQ(metrics.record(MetricsReading::success(0.25, 4e-6, 1709296496.5, 7u)), 0);
    // A failure's second argument is the synchronized state it reports, kept apart from the
    // reason: a reading can fail although the board is synchronized.
    ASSERT_EQ(metrics.record(MetricsReading::failure(kFailureUnsynchronized, false, 1709296497.5, 0u)), 0);
    ASSERT_EQ(metrics.record(MetricsReading::failure(kFailureBoardError, false, 1709296498.5)), 0);
    ASSERT_EQ(metrics.record(MetricsReading::failure("", true, 1709296499.5)), 0);

    // Failures leave the offset, the read delay and the time of the last success as the first
    // reading set them. The synchronized state and the satellites follow the newest reading
    // instead, and the total of 4 is one success and three failures.
    MetricsSnapshot expected;
    expected.device = "velkpci0";
    expected.synchronized = true;  // as the last reading said
    expected.offsetSeconds = 0.25;
    expected.readDelaySeconds = 4e-6;
    expected.satellitesTracked.reset();  // the last reading came without one
    expected.readingsTotal = 4;
    expected.failuresTotal = {{"board_error", 1}, {"unknown", 1}, {"unsynchronized", 1}};
    expected.lastSuccessTimestampSeconds = 1709296496.5;
    EXPECT_EQ(metrics.snapshot(), expected);
    // The file has to be exactly the rendered snapshot, so what is kept in memory and what is on
    // disk can't drift apart.
    EXPECT_EQ(readFile(path), renderMetrics(expected));

    ASSERT_EQ(metrics.record(MetricsReading::success(-0.001, 2e-6, 1709296500.5, 8u)), 0);
    EXPECT_EQ(metrics.snapshot().offsetSeconds, -0.001);
    EXPECT_EQ(metrics.snapshot().satellitesTracked, 8u);
    EXPECT_EQ(metrics.snapshot().lastSuccessTimestampSeconds, 1709296500.5);
    EXPECT_EQ(metrics.snapshot().readingsTotal, 5u);
}

TEST(MetricsFile, KnownReasonsStartAtZeroAndNewOnesAreAdded) {
    TempDir dir;
    // The reasons named here are in the counts from the start, at 0, so a reader sees the series
    // before its first failure. One that isn't named, such as clock_refused, enters at its first
    // failure with 1.
    MetricsFile metrics(dir.path() + "/velk.prom", "velkpci0", {"unsynchronized", "board_error", "feed_error"});
    metrics.record(MetricsReading::failure("feed_error", true, 1.0));
    metrics.record(MetricsReading::failure("clock_refused", true, 2.0));
    const auto &failures = metrics.snapshot().failuresTotal;
    EXPECT_EQ(failures, (std::map<std::string, uint64_t>{
                            {"board_error", 0}, {"clock_refused", 1}, {"feed_error", 1}, {"unsynchronized", 0}}));
}

TEST(MetricsFile, AFailedWriteKeepsTheCountsForTheNextOne) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    AtomicFileOps ops = AtomicFileOps::system();
    bool full = true;
    // The lambda refers to the variable itself, so clearing it later lets the same sink write
    // again without being made anew.
    ops.write = [&](int fd, const void *data, std::size_t size) -> ssize_t {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    MetricsFile metrics(path, "velkpci0", {kFailureUnsynchronized}, ops);
    // The count is taken before the write and isn't undone when the write fails. The next good
    // write therefore shows 2 readings and 1 failure, so a full disk costs some updates of the
    // file but no counts.
    EXPECT_EQ(metrics.record(MetricsReading::failure(kFailureUnsynchronized, false, 1.0)), ENOSPC);
    EXPECT_FALSE(readFile(path));
    full = false;
    EXPECT_EQ(metrics.record(MetricsReading::success(0.5, 1e-6, 2.0)), 0);
    const auto text = readFile(path);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("velk_sync_readings_total{device=\"velkpci0\"} 2\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("velk_sync_failures_total{device=\"velkpci0\",reason=\"unsynchronized\"} 1\n"),
              std::string::npos);
}

// Each round starts a writer process, waits until it has replaced the file once, kills it after a
// random delay and looks at what is left. The file stays from round to round, so each later writer
// starts over the one its predecessor left.
TEST(MetricsFileCrash, AKilledWriterLeavesThePreviousCompleteFile) {
    TempDir dir;
    const std::string path = dir.path() + "/velk.prom";
    // The only two contents the file may have; anything else found after a kill is taken for a
    // partial write.
    const std::string texts[] = {testing::loopText(1), testing::loopText(2)};
    const std::string log = dir.path() + "/writer.log";
    std::random_device seedSource;
    const unsigned seed = seedSource();
    // The seed is new for each run and is shown with a failure, so the same delays can be drawn
    // again, though where a kill lands also depends on scheduling.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 20000);

    int leftovers = 0;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        velk::testing::ChildProcess writer({METRICS_WRITER_LOOP, path}, log);
        // It has replaced the file at least once when the file is a new one
        // (another inode); then it is killed somewhere in a later write.
        const ino_t before = inodeOf(path);
        // Without the limit a writer that never gets to its first replacement would hang the test;
        // after 10 s the round goes on to the checks, which judge what is there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inodeOf(path) == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The delay of 0 to 20 ms spreads the kills over the steps of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        // SIGKILL can't be caught, so the writer gets no chance to clean up, and a temporary may
        // stay behind.
        writer.kill(SIGKILL);
        const int status = writer.stop();
        // A writer that exited by itself was never interrupted, so its round would show nothing;
        // its log tells why it ended.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << readFile(log).value_or("");

        const auto text = readFile(path);
        ASSERT_TRUE(text) << "round " << round;
        ASSERT_TRUE(*text == texts[0] || *text == texts[1])
            << "round " << round << ": a partial file of " << text->size() << " bytes";
        // Whatever else the kill left is a temporary that the collector skips.
        for (const auto &name : entries(dir.path())) {
            if (name == "velk.prom" || name == "writer.log") continue;
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the name begins with the prefix.
            EXPECT_EQ(name.rfind(".velk.prom.tmp-", 0), 0u) << name;
            EXPECT_NE(name.substr(name.size() - 5), ".prom") << name;
            // Removed so that the next round counts only its own leftovers.
            unlink((dir.path() + "/" + name).c_str());
            ++leftovers;
        }
    }
    // Most kills should land inside a write, or the test proves nothing.
    EXPECT_GT(leftovers, 0) << "no kill interrupted a write in " << kRounds << " rounds";
    // Puts the number into the test report, where a run that passed with few interrupted writes
    // can be told from one with many.
    RecordProperty("kills_inside_a_write", leftovers);
}

}  // namespace
}  // namespace syncwright
