// Following a path as the programs do before reading or replacing a file:
// links of this user or root are followed wherever they stand, anyone
// else's is refused wherever it stands, and what is found at the end is
// told apart.
#include "trusted_path.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "emulator_fixture.h"

namespace syncwright {
namespace {

using velk::testing::TempDir;

constexpr uid_t kSomeoneElse = 65534;

class TrustedPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(at("dir").c_str(), 0755), 0);
        std::ofstream(at("dir/file")) << "x";
    }
    std::string at(const std::string &name) const { return dir.path() + "/" + name; }
    void link(const std::string &target, const std::string &name) {
        ASSERT_EQ(symlink(target.c_str(), at(name).c_str()), 0) << name;
    }
    void giveAway(const std::string &name) { ASSERT_EQ(lchown(at(name).c_str(), kSomeoneElse, kSomeoneElse), 0); }

    TempDir dir;
};

TEST_F(TrustedPath, OwnLinksAreFollowedWhereverTheyStand) {
    link("dir", "dirlink");
    link("dir/file", "filelink");
    link("filelink", "chain");
    link(at("dir"), "absolute");
    link("missing", "dangling");
    const struct {
        const char *path;
        const char *resolved;
        bool exists;
    } cases[] = {
        {"dir/file", "dir/file", true},
        {"dirlink/file", "dir/file", true},
        {"filelink", "dir/file", true},
        {"chain", "dir/file", true},
        {"absolute/file", "dir/file", true},
        {"dir/../dirlink/./file", "dir/file", true},
        {"dirlink/../dir/file", "dir/file", true},
        {"dir/new.prom", "dir/new.prom", false},
        {"dangling", "missing", false},
        {"nowhere/deeper/file", "nowhere/deeper/file", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const ResolvedPath r = resolveTrustedPath(at(c.path));
        EXPECT_EQ(r.error, 0) << r.reason;
        EXPECT_EQ(r.path, at(c.resolved));
        EXPECT_EQ(r.exists, c.exists);
    }
    // Relative paths stay relative.
    char *previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(resolveTrustedPath("dirlink/file").path, "dir/file");
    EXPECT_EQ(resolveTrustedPath("dirlink/../filelink").path, "dir/file");
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}

TEST_F(TrustedPath, LoopsAndFilesUsedAsDirectoriesAreErrors) {
    link("loop-b", "loop-a");
    link("loop-a", "loop-b");
    EXPECT_EQ(resolveTrustedPath(at("loop-a")).error, ELOOP);
    EXPECT_EQ(resolveTrustedPath(at("dir/file/deeper")).error, ENOTDIR);
    EXPECT_EQ(resolveTrustedPath("").error, ENOENT);
}

// Someone else's link is refused as the file, as a directory on the way,
// and behind a link of this user's, and the reason names it.
TEST_F(TrustedPath, AnotherUsersLinkIsRefusedWhereverItStands) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    link("dir/file", "theirs");
    giveAway("theirs");
    link("dir", "theirdir");
    giveAway("theirdir");
    link("theirs", "mine");
    for (const char *path : {"theirs", "theirdir/file", "mine", "dir/../theirdir/file"}) {
        SCOPED_TRACE(path);
        const ResolvedPath r = resolveTrustedPath(at(path));
        EXPECT_EQ(r.error, EACCES);
        EXPECT_NE(r.reason.find("is a symbolic link owned by another user (uid 65534)"), std::string::npos) << r.reason;
        EXPECT_NE(r.reason.find(at(std::string(path).find("theirdir") != std::string::npos ? "theirdir" : "theirs")),
                  std::string::npos)
            << r.reason;
    }
    // Root's links are trusted as the user's own.
    link("dir/file", "roots");
    ASSERT_EQ(lchown(at("roots").c_str(), 0, 0), 0);
    EXPECT_EQ(resolveTrustedPath(at("roots")).error, 0);
}

// What may be replaced: nothing yet, or a regular file; never a device, a
// FIFO, a socket or a directory, whether named directly or through a link.
TEST_F(TrustedPath, OnlyARegularFileOrNothingIsReplaceable) {
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = at("sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    link("fifo", "fifolink");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }

    const struct {
        const char *path;
        int error;
        const char *reason;
    } cases[] = {
        {"dir/file", 0, ""},
        {"dir/new", 0, ""},
        {"fifo", EEXIST, "it is a FIFO, not a regular file"},
        {"sock", EEXIST, "it is a socket, not a regular file"},
        {"dir", EISDIR, "it is a directory, not a regular file"},
        {"fifolink", EEXIST, " is a FIFO, not a regular file"},
        {"null", EEXIST, "it is a character device, not a regular file"},
    };
    for (const auto &c : cases) {
        if (std::string(c.path) == "null" && !root) continue;
        SCOPED_TRACE(c.path);
        const ResolvedPath r = resolveReplaceableFile(at(c.path));
        EXPECT_EQ(r.error, c.error);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    }
    EXPECT_EQ(resolveReplaceableFile(at("fifolink")).reason,
              "its target " + at("fifo") + " is a FIFO, not a regular file");
    close(listener);
}

}  // namespace
}  // namespace syncwright
