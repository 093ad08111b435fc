// "daemon.ini": reading every kind of file, good and bad, and replacing it
// so that a failure at any step leaves the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "settings_file.h"

namespace syncwright {

// GoogleTest finds this overload by argument-dependent lookup when an EXPECT_EQ on Settings fails,
// so it has to stand in namespace syncwright and not in the unnamed namespace below. Without it a
// mismatch would be much harder to read. The startup flag is printed as the stored number, so 0
// and 1 stay visible.
void PrintTo(const Settings &s, std::ostream *os) {
    *os << "{\"" << s.deviceName << "\", " << s.interval << ", " << s.enableOnStartup << ", "
        << (s.useLocalTime ? "local" : "utc") << "}";
}

}  // namespace syncwright

namespace {

using namespace syncwright;
namespace fs = std::filesystem;

// Short names for the tables. In the parse table a kFile row is one where name, interval and flag
// were all read; the fourth word is optional and its absence does not make a row partial. kPartial
// rows stop at an earlier item.
constexpr auto kFile = SettingsSource::File;
constexpr auto kPartial = SettingsSource::Partial;

// One input text and everything the parser should make of it. The text is a std::string, not a C
// string, so that rows can hold NUL bytes by giving an explicit length.
struct ParseCase {
    const char *name;
    std::string text;
    Settings settings;
    SettingsSource source;
    // Kept apart from the flag in settings because the two differ after a partial read: "velkpci2"
    // alone gives a flag of 1 but false here. In the table it is true only for kFile rows whose
    // flag is nonzero.
    bool startAtLaunch;
};

// Shows the row's name as the parameter value, so a failing case is not reported as a dump of its
// text, which may be binary or 10 kB long.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsTheItemsInOrder) {
    const ParseCase &c = GetParam();
    // Intervals end up as 32 unsigned bits: -5 becomes 4294967291, and 4294967356 becomes 60
    // because 4294967296 is cut off. For the size limit, "velkpci1\n60\n1\nlocal" has 19
    // characters. After 4096 - 19 blanks its last letter is byte 4096 and local mode is on; after
    // one blank more only "loca" is read and local mode stays off, though the three items before
    // it still count.
    const LoadedSettings loaded = parseSettings(c.text);
    EXPECT_EQ(loaded.settings, c.settings);
    EXPECT_EQ(loaded.source, c.source);
    EXPECT_EQ(loaded.startAtLaunch, c.startAtLaunch);
}

// Declared ahead of its definition among the disk helpers further down, because the next test
// already needs it.
void writeFile(const std::string &path, const std::string &text);

// The same text in a file reads the same.
TEST_P(Parse, AFileReadsAsItsText) {
    const ParseCase &c = GetParam();
    velk::testing::TempDir dir;
    const std::string path = dir.path() + "/daemon.ini";
    // The bytes go out in binary mode, so rows with CR LF or NUL reach the disk unchanged. The
    // rows longer than 4096 bytes also check here that loading a file cuts at the same byte as
    // parsing a string.
    writeFile(path, c.text);
    const LoadedSettings loaded = loadSettings(path);
    EXPECT_EQ(loaded.settings, c.settings);
    EXPECT_EQ(loaded.source, c.source);
    EXPECT_EQ(loaded.startAtLaunch, c.startAtLaunch);
}

// After an item that does not read: the device name "velkpci0", interval 0,
// the box ticked but nothing started.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(
        ParseCase{"AsExitWritesIt", "velkpci0\n300\n1\n", {"velkpci0", 300, 1, false}, kFile, true},
        ParseCase{"FlagCleared", "velkpci3\n60\n0\n", {"velkpci3", 60, 0, false}, kFile, false},
        ParseCase{"AnyNonzeroFlagSets", "velkpci0\n60\n-7\n", {"velkpci0", 60, 1, false}, kFile, true},
        ParseCase{"LocalTurnsLocalModeOn", "velkpci0\n60\n1\nlocal\n", {"velkpci0", 60, 1, true}, kFile, true},
        ParseCase{"CapitalLocalDoesNot", "velkpci0\n60\n1\nLocal\n", {"velkpci0", 60, 1, false}, kFile, true},
        ParseCase{"LocaltimeDoesNot", "velkpci0\n60\n1\nlocaltime\n", {"velkpci0", 60, 1, false}, kFile, true},
        ParseCase{"OnlyTheFourthWordCounts", "velkpci0\n60\n1\nutc local\n", {"velkpci0", 60, 1, false}, kFile, true},
        ParseCase{"ItemsOnOneLineWithCrLf", "velkpci0 \t60\r\n1\r\nlocal\r\n", {"velkpci0", 60, 1, true}, kFile, true},
        ParseCase{"LeadingZeros", "velkpci0\n0300\n1\n", {"velkpci0", 300, 1, false}, kFile, true},
        ParseCase{
            "NegativeIntervalKeptUnsigned", "velkpci0\n-5\n0\n", {"velkpci0", 4294967291u, 0, false}, kFile, false},
        ParseCase{"PlusSign", "velkpci0\n+60\n1\n", {"velkpci0", 60, 1, false}, kFile, true},
        ParseCase{
            "PastInt32AsDWritesIt", "velkpci0\n-2147483648\n0\n", {"velkpci0", 2147483648u, 0, false}, kFile, false},
        ParseCase{
            "BeyondThirtyTwoBitsCutLikeScanf", "velkpci0\n4294967356\n0\n", {"velkpci0", 60, 0, false}, kFile, false},
        ParseCase{"BeyondSixtyFourBitsClamped",
                  "velkpci0\n99999999999999999999\n0\n",
                  {"velkpci0", 4294967295u, 0, false},
                  kFile,
                  false},
        ParseCase{"NumberEndsAtALetter", "velkpci0\n60s\n1\n", {"velkpci0", 60, 1, false}, kPartial, false},
        ParseCase{"NameWithABlank", "velk pci0\n300\n1\n", {"velk", 0, 1, false}, kPartial, false},
        ParseCase{"TextForTheInterval", "velkpci0\nabc\n0\n", {"velkpci0", 0, 1, false}, kPartial, false},
        ParseCase{"SignWithoutDigits", "velkpci0\n-\n0\n", {"velkpci0", 0, 1, false}, kPartial, false},
        ParseCase{"Empty", "", {"velkpci0", 0, 1, false}, kPartial, false},
        ParseCase{"OnlyWhiteSpace", " \n\t\r\n", {"velkpci0", 0, 1, false}, kPartial, false},
        ParseCase{"NameOnly", "velkpci2", {"velkpci2", 0, 1, false}, kPartial, false},
        ParseCase{"CutInTheFlag", "velkpci2\n30\n", {"velkpci2", 30, 1, false}, kPartial, false},
        ParseCase{"WordOf39", std::string(39, 'v') + "\n60\n0\n", {std::string(39, 'v'), 60, 0, false}, kFile, false},
        ParseCase{"WordOf40", std::string(40, 'v') + "\n60\n0\n", {"velkpci0", 0, 1, false}, kPartial, false},
        ParseCase{"WordOf10kB", std::string(10240, 'v') + "\n60\n0\n", {"velkpci0", 0, 1, false}, kPartial, false},
        ParseCase{"NulInTheName", std::string("velk\0pci0\n60\n0\n", 15), {"velkpci0", 0, 1, false}, kPartial, false},
        ParseCase{"BinaryGarbage",
                  std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18),
                  {"\x89PNG", 0, 1, false},
                  kPartial,
                  false},
        // Only the first kMaxSettingsBytes (4096) are read.
        ParseCase{"LocalEndingAtTheLastByteRead",
                  std::string(4096 - 19, ' ') + "velkpci1\n60\n1\nlocal",
                  {"velkpci1", 60, 1, true},
                  kFile,
                  true},
        ParseCase{"LocalCutByTheLastByteRead",
                  std::string(4096 - 18, ' ') + "velkpci1\n60\n1\nlocal",
                  {"velkpci1", 60, 1, false},
                  kFile,
                  true},
        ParseCase{"FlagPastTheLastByteRead",
                  std::string(4096 - 12, '\n') + "velkpci1\n60\n1\n",
                  {"velkpci1", 60, 1, false},
                  kPartial,
                  false},
        ParseCase{"EverythingPastTheLastByteRead",
                  std::string(8192, '\t') + "velkpci1\n60\n1\n",
                  {"velkpci0", 0, 1, false},
                  kPartial,
                  false}),
    [](const auto &info) { return std::string(info.param.name); });

// The opposite direction of ParseCase: settings and the exact bytes they are written as. The
// interval is written as a signed number, so 4294967291 comes out as -5 and 2147483648 as
// -2147483648, which the parser turns back into the same 32 bits.
struct FormatCase {
    const char *name;
    Settings settings;
    std::string text;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, WritesOneItemALine) {
    const FormatCase &c = GetParam();
    EXPECT_EQ(formatSettings(c.settings), c.text);
    // What is written reads back as it was, up to the name's first blank.
    const std::string &name = c.settings.deviceName;
    // Names that cannot survive the trip are left out. "velk pci0" would read back as "velk", with
    // "pci0" failing as the interval, and with an empty name the interval's "0" would be taken for
    // the name. The set is built with length 2 because a plain literal would end before its NUL
    // and search for the blank only.
    if (!name.empty() && name.find_first_of(std::string(" \0", 2)) == std::string::npos) {
        EXPECT_EQ(parseSettings(c.text).settings, c.settings);
    }
}

// A fourth line is written only for local time; the other rows end after the flag, and no word
// stands for UTC. The name is written up to its first NUL, so the six bytes of "velk\0x" give just
// "velk".
INSTANTIATE_TEST_SUITE_P(
    Cases, Format,
    ::testing::Values(FormatCase{"Defaults", {"velkpci0", 300, 1, false}, "velkpci0\n300\n1\n"},
                      FormatCase{"Local", {"velkpci0", 60, 0, true}, "velkpci0\n60\n0\nlocal\n"},
                      FormatCase{"IntervalAsSignedDecimal", {"velkpci0", 4294967291u, 0, false}, "velkpci0\n-5\n0\n"},
                      FormatCase{
                          "IntervalPastTheRange", {"velkpci0", 2147483648u, 0, false}, "velkpci0\n-2147483648\n0\n"},
                      FormatCase{"NameWithABlankWrittenWhole", {"velk pci0", 300, 1, false}, "velk pci0\n300\n1\n"},
                      FormatCase{"NameEndsAtANul", {std::string("velk\0x", 6), 300, 1, false}, "velk\n300\n1\n"},
                      FormatCase{"EmptyName", {"", 0, 0, false}, "\n0\n0\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- files on disk ------------------------------------------------------------

std::string readFile(const std::string &path) {
    // A file that cannot be opened reads as an empty string here, so an expectation of some text
    // also proves that the file exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const std::string &text) {
    // Truncating drops any earlier content. The stream is closed when the function returns, so a
    // load that follows sees the whole text.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Used after saves to show that no temporary file stays behind, whatever its name, since hidden
// entries are listed too. The names are sorted because directory_iterator gives them in no
// particular order.
std::vector<std::string> entriesOf(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsOnDisk : public ::testing::Test {
protected:
    // Must stay declared before path: members are initialised in declaration order, and path is
    // built from this directory's name. Nothing exists at path until a test creates it.
    velk::testing::TempDir dir;
    std::string path = dir.path() + "/daemon.ini";
};

TEST_F(SettingsOnDisk, ReadsAFileAsItsText) {
    writeFile(path, "velkpci1\n45\n1\nlocal\n");
    const LoadedSettings loaded = loadSettings(path);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(loaded.settings, (Settings{"velkpci1", 45, 1, true}));
    EXPECT_EQ(loaded.source, kFile);
    EXPECT_TRUE(loaded.startAtLaunch);
}

TEST_F(SettingsOnDisk, WhatIsNotAReadableFileGivesTheDefaults) {
    const std::string directory = dir.path() + "/a-directory";
    const std::string fifo = dir.path() + "/a-fifo";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The four inputs are a missing file (nothing was created at path), a directory, a FIFO and an
    // empty path.
    for (const std::string &p : {path, directory, fifo, std::string()}) {
        SCOPED_TRACE(p);
        // A FIFO with no writer would hold a blocking open for ever.
        auto loading = std::async(std::launch::async, [&] { return loadSettings(p); });
        ASSERT_EQ(loading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const LoadedSettings loaded = loading.get();
        // The interval tells this apart from an empty file: a file that cannot be read at all
        // gives 300 and source Defaults, while one that opens but holds no items gives 0 and
        // source Partial.
        EXPECT_EQ(loaded.settings, (Settings{"velkpci0", 300, 1, false}));
        EXPECT_EQ(loaded.source, SettingsSource::Defaults);
        EXPECT_FALSE(loaded.startAtLaunch);
    }
}

// A file far larger than its items: its length is never what the time
// taken depends on. Sparse, so the test writes almost nothing.
TEST_F(SettingsOnDisk, AHugeFileLoadsFromItsFirstBytes) {
    const std::string items = "velkpci1\n45\n1\n";
    // The items take 14 bytes, so 4082 blanks put their final newline exactly at byte 4096, the
    // last one read.
    writeFile(path, std::string(4096 - items.size(), ' ') + items);
    // Growing the file with truncate to 1 GiB adds only a hole that reads as NUL bytes.
    ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
    auto loading = std::async(std::launch::async, [&] { return loadSettings(path); });
    // std::launch::async matters: a deferred task would not start by itself, and wait_for would
    // return deferred instead of ready.
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const LoadedSettings loaded = loading.get();
    EXPECT_EQ(loaded.settings, (Settings{"velkpci1", 45, 1, false}));
    EXPECT_EQ(loaded.source, kFile);
    EXPECT_EQ(loaded.refusal, 0);
}

// Reading follows the same rule as saving: a link of this user is followed,
// one owned by another user is refused (EACCES, the defaults used) however
// good the file it points at.
TEST_F(SettingsOnDisk, LoadingFollowsOnlyThisUsersLinks) {
    const std::string target = dir.path() + "/elsewhere.ini";
    writeFile(target, "velkpci7\n90\n1\nlocal\n");
    // The link's text is relative, so it is resolved from the link's own directory and not from
    // the directory the test runs in.
    ASSERT_EQ(symlink("elsewhere.ini", path.c_str()), 0);
    const LoadedSettings own = loadSettings(path);
    EXPECT_EQ(own.settings, (Settings{"velkpci7", 90, 1, true}));
    EXPECT_EQ(own.refusal, 0);

    // The half for this user's own link has already run at this point; without root only the
    // second half is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    // lchown changes the owner of the link itself. chown would follow it and give away the target,
    // leaving the link still owned by this user.
    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
    const LoadedSettings others = loadSettings(path);
    EXPECT_EQ(others.settings, (Settings{"velkpci0", 300, 1, false}));
    EXPECT_EQ(others.source, SettingsSource::Defaults);
    EXPECT_FALSE(others.startAtLaunch);
    EXPECT_EQ(others.refusal, EACCES);
}

// Another user's link is refused wherever it stands on the path: as a
// directory, or behind a link of this user's; reading and saving alike, and
// the reason names the link.
TEST_F(SettingsOnDisk, AnotherUsersLinkAnywhereOnThePathIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    ASSERT_EQ(mkdir((dir.path() + "/real").c_str(), 0755), 0);
    const std::string target = dir.path() + "/real/daemon.ini";
    writeFile(target, "velkpci7\n90\n1\n");
    // The layout: dirlink leads to the directory real and theirs.ini to the file in it, both owned
    // by uid 65534. own.ini belongs to this user but leads to theirs.ini, so the foreign link is
    // met only on the second hop.
    ASSERT_EQ(symlink("real", (dir.path() + "/dirlink").c_str()), 0);
    ASSERT_EQ(lchown((dir.path() + "/dirlink").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink("real/daemon.ini", (dir.path() + "/theirs.ini").c_str()), 0);
    ASSERT_EQ(lchown((dir.path() + "/theirs.ini").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink("theirs.ini", (dir.path() + "/own.ini").c_str()), 0);
    for (const std::string name : {"dirlink/daemon.ini", "own.ini"}) {
        SCOPED_TRACE(name);
        // The link the message must name, which for own.ini is the one behind it and not the path
        // that was asked for.
        const std::string link = dir.path() + (name == "own.ini" ? "/theirs.ini" : "/dirlink");
        const LoadedSettings loaded = loadSettings(dir.path() + "/" + name);
        EXPECT_EQ(loaded.source, SettingsSource::Defaults);
        EXPECT_EQ(loaded.refusal, EACCES);
        EXPECT_EQ(loaded.problem, link + " is a symbolic link owned by another user (uid 65534)");
        const ReplaceOutcome saved = saveSettings(dir.path() + "/" + name, Settings{"velkpci2", 60, 0, false});
        EXPECT_EQ(saved.error, EACCES);
        EXPECT_EQ(saved.reason, loaded.problem);
        EXPECT_EQ(readFile(target), "velkpci7\n90\n1\n");
    }
}

// Nothing but a regular file is replaced by a save: a FIFO (or a device)
// where daemon.ini was stays as it is.
TEST_F(SettingsOnDisk, SavingNeverReplacesAFifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const ReplaceOutcome saved = saveSettings(path, Settings{"velkpci2", 60, 0, false});
    EXPECT_EQ(saved.error, EEXIST);
    EXPECT_EQ(saved.reason, "it is a FIFO, not a regular file");
    struct stat st {};
    // lstat looks at the entry itself without opening it, so it cannot block on the FIFO.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"daemon.ini"});
    EXPECT_EQ(loadSettings(path).problem, "it is a FIFO, not a regular file");
}

TEST_F(SettingsOnDisk, SavingCreatesTheFileWithTheUsualPermissions) {
    // The umask belongs to the whole process. Setting 022 makes the expected 0644 independent of
    // the caller's environment, and it is put back before the first ASSERT, which could otherwise
    // leave the test with the changed value.
    const mode_t previous = umask(022);
    const int error = saveSettings(path, Settings{"velkpci0", 300, 1, false}).error;
    umask(previous);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(readFile(path), "velkpci0\n300\n1\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"daemon.ini"});
}

TEST_F(SettingsOnDisk, SavingReplacesTheFileAndKeepsItsPermissions) {
    // The old text is longer than the new one, so writing over it in place without truncating
    // would leave a visible tail.
    writeFile(path, "old\n1\n0\nlocal\nand a much longer tail than the new text has\n");
    // 0600 differs from the 0644 a new file gets under umask 022, so the check below can tell kept
    // permissions from fresh ones.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(saveSettings(path, Settings{"velkpci2", 60, 0, true}).error, 0);
    EXPECT_EQ(readFile(path), "velkpci2\n60\n0\nlocal\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"daemon.ini"});
}

TEST_F(SettingsOnDisk, SavingThroughASymbolicLinkReplacesItsTarget) {
    const std::string target = dir.path() + "/kept-elsewhere.ini";
    writeFile(target, "old\n1\n0\n");
    ASSERT_EQ(symlink("kept-elsewhere.ini", path.c_str()), 0);
    ASSERT_EQ(saveSettings(path, Settings{"velkpci2", 60, 0, false}).error, 0);
    // Renaming a new file onto path itself would have turned the link into a regular file and left
    // the target with its old text.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readFile(target), "velkpci2\n60\n0\n");
}

// Someone else's link could send the write anywhere (the program often runs
// as root): it is refused and nothing changes.
TEST_F(SettingsOnDisk, SavingThroughAnotherUsersLinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string target = dir.path() + "/not-ours.conf";
    writeFile(target, "precious\n");
    ASSERT_EQ(symlink("not-ours.conf", path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(saveSettings(path, Settings{"velkpci2", 60, 0, false}).error, EACCES);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readFile(target), "precious\n");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"daemon.ini", "not-ours.conf"}));
}

// A failure at any step of the save: its errno comes back, the old file is
// untouched and no new file is left beside it.
struct FailingStep {
    const char *name;
    int error;
    // The system calls the save goes through. Each row starts from the real ones and replaces a
    // single call, so the other steps really happen on disk.
    SettingsFileOps ops;
};

void PrintTo(const FailingStep &c, std::ostream *os) { *os << c.name; }

// Lets the given number of bytes through, then fails as a full disk does. With 7, a first write of
// the 15 bytes "velkpci9\n120\n0\n" is cut to a short write of 7, and a further call for the
// remaining 8 gets ENOSPC. With 0 the first call fails.
SettingsFileOps failingWrite(std::size_t bytesBeforeFailure) {
    SettingsFileOps ops = SettingsFileOps::system();
    // Shared, because the lambda is copied along with the ops and every copy must count on the
    // same total. It is never reset, so one result serves one save.
    auto written = std::make_shared<std::size_t>(0);
    ops.write = [=](int fd, const void *data, std::size_t size) -> ssize_t {
        if (*written >= bytesBeforeFailure) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t n = std::min(size, bytesBeforeFailure - *written);
        *written += n;
        return ::write(fd, data, n);
    };
    return ops;
}

SettingsFileOps failingFsync() {
    SettingsFileOps ops = SettingsFileOps::system();
    ops.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    return ops;
}

SettingsFileOps failingRename() {
    SettingsFileOps ops = SettingsFileOps::system();
    // Nothing is moved, and the error is the one a rename across file systems gives.
    ops.rename = [](const char *, const char *) {
        errno = EXDEV;
        return -1;
    };
    return ops;
}

// SettingsOnDisk already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SaveFails : public SettingsOnDisk, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(SaveFails, LeavesTheOldFileAsItWas) {
    const FailingStep &c = GetParam();
    const std::string old = "velkpci0\n60\n1\nlocal\n";
    writeFile(path, old);
    EXPECT_EQ(saveSettings(path, Settings{"velkpci9", 120, 0, false}, c.ops).error, c.error);
    EXPECT_EQ(readFile(path), old);
    // A temporary file left by the failed save would show up as a second entry.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"daemon.ini"});
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFails,
                         ::testing::Values(FailingStep{"DiskFullAtOnce", ENOSPC, failingWrite(0)},
                                           FailingStep{"DiskFullHalfWay", ENOSPC, failingWrite(7)},
                                           FailingStep{"FlushFails", EIO, failingFsync()},
                                           FailingStep{"RenameFails", EXDEV, failingRename()}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsOnDisk, SavingOverADirectoryFailsAndLeavesIt) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    // Makes the directory non-empty, so the checks below also show that its content was not
    // touched.
    writeFile(path + "/inside", "kept");
    EXPECT_EQ(saveSettings(path, Settings{"velkpci0", 300, 1, false}).error, EISDIR);
    EXPECT_EQ(readFile(path + "/inside"), "kept");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"daemon.ini"});
}

TEST_F(SettingsOnDisk, SavingIntoAMissingDirectoryFails) {
    EXPECT_EQ(saveSettings(dir.path() + "/gone/daemon.ini", Settings{"velkpci0", 300, 1, false}).error, ENOENT);
    // The parent directory is not created on the way: the save fails with ENOENT and the temporary
    // directory stays empty.
    EXPECT_TRUE(entriesOf(dir.path()).empty());
}

}  // namespace
