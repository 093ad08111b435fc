// linuxptp's management messages: our SET GRANDMASTER_SETTINGS_NP is byte
// for byte what the real pmc sends for the same settings, the real ptp4l
// takes it and holds what it said (read back with pmc), and answers that are
// not proper answers are told apart from those that are, never read past
// their end.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ptp4l_client.h"
#include "ptp_answers.h"
#include "ptp_management.h"
#include "temp_dir.h"
#include "test_ptp4l.h"
#include "missing_program.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;
using syncwright::testing::answerTo;
using syncwright::testing::linuxptpProgram;
using syncwright::testing::makeErrorStatus;
using syncwright::testing::setLength;
using syncwright::testing::TestPtp4l;

// Packs the six flags into one number, so a row of kVariety stays short. The bits are this
// helper's own shorthand, unpacked one by one below: 4 | 16 | 32 = 52 sets currentUtcOffsetValid,
// timeTraceable and frequencyTraceable, and 63 sets all six.
GrandmasterSettings settings(uint8_t clockClass, uint8_t accuracy, uint16_t variance, int16_t utcOffset, uint8_t flags,
                             uint8_t timeSource) {
    GrandmasterSettings s;
    s.clockClass = clockClass;
    s.clockAccuracy = accuracy;
    s.offsetScaledLogVariance = variance;
    s.currentUtcOffset = utcOffset;
    s.leap61 = flags & 1;
    // A masked bit other than 1 still becomes true, as any nonzero value does when converted to
    // bool.
    s.leap59 = flags & 2;
    s.currentUtcOffsetValid = flags & 4;
    s.ptpTimescale = flags & 8;
    s.timeTraceable = flags & 16;
    s.frequencyTraceable = flags & 32;
    s.timeSource = timeSource;
    return s;
}

// Every flag on its own and together, both bytes of the 16-bit fields, a
// negative offset.
const GrandmasterSettings kVariety[] = {
    settings(6, 0x23, 0x5824, 37, 4 | 16 | 32, 0x20), settings(7, 0x26, 0x616D, 37, 4, 0xA0),
    settings(248, 0xFE, 0xFFFF, 37, 0, 0xA0),         settings(6, 0x21, 0x0102, -2, 1, 0x39),
    settings(135, 0x31, 0x8000, 0x1234, 2 | 8, 0x90), settings(255, 0x00, 0x0000, 0, 63, 0x00),
};

// linuxptpProgram gives an empty path for a program it does not find, so either one missing makes
// this false.
bool linuxptpInstalled() { return !linuxptpProgram("ptp4l").empty() && !linuxptpProgram("pmc").empty(); }

// A bound datagram socket standing where ptp4l's would.
class DatagramSocket {
public:
    explicit DatagramSocket(const std::string &path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Zeroed first, so that the strncpy below, which stops one byte short of the field, always
        // leaves a terminated path.
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        // ASSERT_* returns from the function and cannot be used in a constructor; ADD_FAILURE
        // records the failure and lets the test run on.
        if (bind(fd_, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) ADD_FAILURE() << "bind " << path;
    }
    ~DatagramSocket() { close(fd_); }
    // Takes one waiting datagram without blocking. It relies on the sender having finished
    // already; with nothing queued recv gives -1 and the result is empty, which the caller tells
    // by its size.
    std::vector<uint8_t> receive() {
        std::vector<uint8_t> bytes(2000);
        const ssize_t n = recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return bytes;
    }

private:
    int fd_ = -1;
};

TEST(PtpManagement, TheSetRequestIsByteForByteWhatPmcSends) {
    if (!linuxptpInstalled()) VELK_SKIP_MISSING("ptp4l or pmc (Debian package linuxptp)");
    velk::testing::TempDir dir;
    // Bound before pmc runs, since a datagram sent to a path nobody has bound is refused. Declared
    // after the directory, so it is closed before the directory object is destroyed.
    DatagramSocket ptp4l(dir.path() + "/ptp4l");
    for (const GrandmasterSettings &s : kVariety) {
        // pmc takes our words for the settings, and sends them as a first
        // request (sequence 0) from port number its pid, no clock identity.
        const auto run =
            velk::testing::runProgram({linuxptpProgram("pmc"), "-u", "-b", "0", "-s", dir.path() + "/ptp4l", "-i",
                                       dir.path() + "/pmc", "SET GRANDMASTER_SETTINGS_NP " + pmcWordsOf(s)},
                                      dir.path(), {}, 10s);
        const std::vector<uint8_t> sent = ptp4l.receive();
        // An assertion that ends the test, because the lines below index into the message and
        // nothing may have arrived.
        ASSERT_EQ(sent.size(), kSetGrandmasterSettingsSize) << pmcWordsOf(s) << "\n" << run.output;
        PtpPortIdentity pmcPort;
        // Bytes 28 and 29 hold the sender's port number, high byte first: 0x10 and 0x92 make 4242.
        // It differs from run to run, so it is taken from the message itself, and the comparison
        // then covers all the other bytes.
        pmcPort.portNumber = static_cast<uint16_t>(sent[28] << 8 | sent[29]);
        EXPECT_EQ(encodeSetGrandmasterSettings(s, pmcPort, 0), sent) << pmcWordsOf(s);
    }
}

// Sets through our client but reads back through pmc, so an error in our own encoding cannot
// cancel itself out. Neighbouring rows of kVariety differ, so a set that changed nothing would
// show at the next read.
TEST(PtpManagement, Ptp4lHoldsWhatOurSetSaid) {
    if (!linuxptpInstalled()) VELK_SKIP_MISSING("ptp4l or pmc (Debian package linuxptp)");
    velk::testing::TempDir dir;
    TestPtp4l ptp4l(dir.path(), dir.path() + "/ptp4l");
    ASSERT_TRUE(ptp4l.start()) << ptp4l.log();
    Ptp4lClient client(dir.path() + "/ptp4l");
    ASSERT_EQ(client.open(), "");
    for (const GrandmasterSettings &s : kVariety) {
        const Ptp4lClient::Outcome o = client.set(s, 2000ms);
        EXPECT_EQ(o.kind, Ptp4lClient::Outcome::Kind::Confirmed) << pmcWordsOf(s) << ": " << o.detail;
        // settings() is an optional: a read without an answer compares unequal and fails here too.
        EXPECT_EQ(ptp4l.settings(), s) << pmcWordsOf(s);
    }
}

struct ReplyCase {
    const char *name;
    // Spoils a proper answer in place. A plain function pointer suffices because the lambdas in
    // the table capture nothing.
    void (*change)(std::vector<uint8_t> &);
    ManagementReply::Kind kind;
    const char *problem;  // in the problem, for garbage
};

// Without this GoogleTest would print the parameter as raw bytes.
void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

// The port the request is sent from. answerTo moves it to bytes 34 to 43 as the addressee, so 4242
// (0x1092) ends up in bytes 42 and 43, and the sequence stays in bytes 30 and 31.
const PtpPortIdentity kUs{{}, 4242};
constexpr uint16_t kSequence = 7;

TEST_P(Replies, AreToldApart) {
    const ReplyCase &c = GetParam();
    const GrandmasterSettings sent = kVariety[0];
    std::vector<uint8_t> bytes = answerTo(encodeSetGrandmasterSettings(sent, kUs, kSequence));
    c.change(bytes);
    const ManagementReply reply = decodeGrandmasterSettingsReply(bytes, kUs, kSequence);
    EXPECT_EQ(reply.kind, c.kind) << reply.problem;
    // The settings are compared only where the case expects them; the other kinds carry none to
    // check.
    if (c.kind == ManagementReply::Kind::Settings) {
        EXPECT_EQ(reply.settings, sent);
    }
    if (c.kind == ManagementReply::Kind::Garbage) {
        EXPECT_NE(reply.problem.find(c.problem), std::string::npos) << reply.problem;
    }
}

using K = ManagementReply::Kind;
// Each case changes one thing in an otherwise proper answer, so the decoder can object to that
// alone. The offsets used: 0 message type, 1 version, 2 and 3 messageLength, 30 and 31 sequence,
// 34 to 43 addressee, 46 action, 48 TLV type, 50 TLV length, 52 management id. A flipped low bit
// turns sequence 7 into 6 and port 4242 into 4243, which makes the answer somebody else's (Other),
// not garbage.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replies,
    ::testing::Values(
        ReplyCase{"Proper", [](std::vector<uint8_t> &) {}, K::Settings, ""},
        ReplyCase{"Empty", [](std::vector<uint8_t> &m) { m.clear(); }, K::Garbage, "0 bytes"},
        ReplyCase{"HeaderOnly", [](std::vector<uint8_t> &m) { m.resize(34); }, K::Garbage, "shorter than"},
        ReplyCase{"AnAnnounce", [](std::vector<uint8_t> &m) { m[0] = 0x0B; }, K::Garbage, "message type 0xb"},
        ReplyCase{"PtpVersion1", [](std::vector<uint8_t> &m) { m[1] = 1; }, K::Garbage, "PTP version 1"},
        ReplyCase{"LengthClaimsMore", [](std::vector<uint8_t> &m) { m[3] = 200; }, K::Garbage, "messageLength 200"},
        ReplyCase{"OurOwnRequestBack", [](std::vector<uint8_t> &m) { m[46] = 1; }, K::Garbage, "not a response"},
        ReplyCase{"AnotherSequence", [](std::vector<uint8_t> &m) { m[31] ^= 1; }, K::Other, ""},
        ReplyCase{"AnotherPort", [](std::vector<uint8_t> &m) { m[43] ^= 1; }, K::Other, ""},
        ReplyCase{"NoTlv",
                  [](std::vector<uint8_t> &m) {
                      // The first TLV would start at byte 48. The length is set to match, or the
                      // case would test a wrong messageLength instead.
                      m.resize(48);
                      setLength(m);
                  },
                  K::Garbage, "without a TLV"},
        // ptp4l reads on past the first TLV and leaves what is too short
        // for another: bytes after the settings do not spoil them.
        ReplyCase{"BytesAfterTheTlv",
                  [](std::vector<uint8_t> &m) {
                      // Three bytes are one fewer than a TLV's type and length take.
                      m.insert(m.end(), {0, 3, 0});
                      setLength(m);
                  },
                  K::Settings, ""},
        ReplyCase{"TlvLongerThanTheMessage", [](std::vector<uint8_t> &m) { m[51] = 40; }, K::Garbage, "length 40"},
        ReplyCase{"OddTlvLength", [](std::vector<uint8_t> &m) { m[51] = 9; }, K::Garbage, "length 9"},
        ReplyCase{"AnotherTlvType", [](std::vector<uint8_t> &m) { m[49] = 3; }, K::Garbage, "TLV type 0x0003"},
        ReplyCase{"AnotherManagementId", [](std::vector<uint8_t> &m) { m[52] = 0x20; }, K::Garbage,
                  "management id 0x2001"},
        ReplyCase{"SettingsCutShort",
                  [](std::vector<uint8_t> &m) {
                      // 6 is the 2-byte id and 4 bytes of settings; with the 4 bytes of type and
                      // length the TLV ends at 48 + 4 + 6 = 58, exactly the message's end. Only
                      // the settings are too short.
                      m[51] = 6;
                      m.resize(58);
                      setLength(m);
                  },
                  K::Garbage, "of length 6"},
        ReplyCase{"ErrorStatus", [](std::vector<uint8_t> &m) { makeErrorStatus(m, 6); }, K::Refused, ""},
        ReplyCase{"ErrorStatusAboutAnotherId", [](std::vector<uint8_t> &m) { makeErrorStatus(m, 6, 0x2004); },
                  K::Garbage, "about management id 0x2004"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PtpManagement, AnErrorStatusNamesTheError) {
    std::vector<uint8_t> m = answerTo(encodeSetGrandmasterSettings(kVariety[0], kUs, kSequence));
    makeErrorStatus(m, 6);
    const ManagementReply reply = decodeGrandmasterSettingsReply(m, kUs, kSequence);
    EXPECT_EQ(reply.errorId, 6);
    EXPECT_EQ(managementErrorName(reply.errorId), "NOT_SUPPORTED");
    // A code without a name comes out in hex.
    EXPECT_EQ(managementErrorName(0x1234), "0x1234");
}

// Each prefix of a proper answer, its length field saying so or not: none
// is taken for settings, and none is read past (the sanitizers' builds).
TEST(PtpManagement, NoCutAnswerIsTakenForSettings) {
    const std::vector<uint8_t> whole = answerTo(encodeSetGrandmasterSettings(kVariety[0], kUs, kSequence));
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // A copy of just n bytes, so that a read past the end leaves the buffer instead of landing
        // in the rest of the answer.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(decodeGrandmasterSettingsReply(cut, kUs, kSequence).kind, K::Settings) << n << " bytes";
        // setLength writes bytes 2 and 3, so the cut must have at least four. At n = 40 the first
        // decode sees the whole answer's length, this one sees 40.
        if (n >= 4) {
            setLength(cut);
            EXPECT_NE(decodeGrandmasterSettingsReply(cut, kUs, kSequence).kind, K::Settings) << n << " bytes, said";
        }
    }
}

}  // namespace
