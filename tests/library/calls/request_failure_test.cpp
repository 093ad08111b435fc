// How every operation reports a failed request: busy 15, not ready 13, any
// other error 14, with the request sent once and the caller's output left as
// it was (peek excepted); and what the calls do with missing arguments.
#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

// Everything an operation may write, filled with a sentinel before the call.
struct Outputs {
    VelkTime time;
    VelkDate date;
    VelkEvent event;
    float altitude;
    VelkPosition position;
    VelkSatInfo sat;
    uint8_t block[4];
    char driver[7];
    uint8_t firmware[4];
    char fpga[8];
    VelkRegister reg;
};

const VelkTime kValidTime{0.0, 30, 20, 10, 100, 2000, 0};
const VelkHeartbeat kValidHeartbeat{0, 4, 0, 1000.0};
const VelkMatch kValidMatch{0, 1.5, 2, 3, 4};
const uint8_t kValidYear[4] = {0xD0, 0x07, 0, 0};  // 2000
const uint8_t kValidOscillator[4] = {1, 0, 0, 0};
const int32_t kValidCorrection = 10;
const uint32_t kTimeout = 1000;

struct Operation {
    const char *name;
    uint32_t code;
    uint16_t model;  // one that allows the operation
    VelkStatus (*call)(VelkBoard *, Outputs &);
};

const Operation kOperations[] = {
    {"getTime", proto::kTime, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_getTime(b, &o.time); }},
    {"setTime", proto::kSetTime, 0x7100, [](VelkBoard *b, Outputs &) { return VELK_setTime(b, &kValidTime); }},
    {"setYear", proto::kSetYear, 0x7100, [](VelkBoard *b, Outputs &) { return VELK_setYear(b, kValidYear); }},
    {"getDate", proto::kDate, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_getDate(b, &o.date); }},
    {"setHeartbeat", proto::kHeartbeat, 0x7100,
     [](VelkBoard *b, Outputs &) { return VELK_setHeartbeat(b, &kValidHeartbeat); }},
    {"setMatchTime", proto::kMatchTime, 0x7100,
     [](VelkBoard *b, Outputs &) { return VELK_setMatchTime(b, &kValidMatch); }},
    {"waitHeartbeat", proto::kWaitHeartbeat, 0x7100,
     [](VelkBoard *b, Outputs &) { return VELK_waitHeartbeat(b, &kTimeout); }},
    {"waitMatch", proto::kWaitMatch, 0x7100, [](VelkBoard *b, Outputs &) { return VELK_waitMatch(b, &kTimeout); }},
    {"waitEvent", proto::kWaitEvent, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_waitEvent(b, &o.event); }},
    {"simEvent", proto::kSimEvent, 0x7100, [](VelkBoard *b, Outputs &) { return VELK_simEvent(b); }},
    {"flushFIFO", proto::kFlushFifo, 0x9170, [](VelkBoard *b, Outputs &) { return VELK_flushFIFO(b); }},
    {"getAltitude", proto::kAltitude, 0x7100,
     [](VelkBoard *b, Outputs &o) { return VELK_getAltitude(b, &o.altitude); }},
    {"getLatitude", proto::kLatitude, 0x7100,
     [](VelkBoard *b, Outputs &o) { return VELK_getLatitude(b, &o.position); }},
    {"getLongitude", proto::kLongitude, 0x7100,
     [](VelkBoard *b, Outputs &o) { return VELK_getLongitude(b, &o.position); }},
    {"getSatInfo", proto::kSatInfo, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_getSatInfo(b, &o.sat); }},
    {"synchControl", proto::kSyncControl, 0x7100,
     [](VelkBoard *b, Outputs &o) { return VELK_synchControl(b, o.block); }},
    {"synchStatus", proto::kSyncStatus, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_synchStatus(b, o.block); }},
    {"setPropDelayCorr", proto::kPropDelay, 0x7100,
     [](VelkBoard *b, Outputs &) { return VELK_setPropDelayCorr(b, &kValidCorrection); }},
    {"setOscillator", proto::kOscillator, 0x7100,
     [](VelkBoard *b, Outputs &) { return VELK_setOscillator(b, kValidOscillator); }},
    {"getDriver", proto::kDriverVersion, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_getDriver(b, o.driver); }},
    {"getFirmware", proto::kFirmwareVersion, 0x7100,
     [](VelkBoard *b, Outputs &o) { return VELK_getFirmware(b, o.firmware); }},
    {"getFPGA", proto::kFpgaVersion, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_getFPGA(b, o.fpga); }},
    {"resetFirmware", proto::kFirmwareReset, 0x7100, [](VelkBoard *b, Outputs &) { return VELK_resetFirmware(b); }},
    {"peek", proto::kPeek, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_peek(b, &o.reg); }},
    {"poke", proto::kPoke, 0x7100, [](VelkBoard *b, Outputs &o) { return VELK_poke(b, &o.reg); }},
};

// A firmware reset that went through would otherwise hold the test for 10 s.
void noPause(uint32_t) {}

TEST(FailedRequest, MapsBusyNotReadyAndErrorAndLeavesOutputsAlone) {
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.name);
        OpenBoard board(op.model);
        ASSERT_NE(board.handle(), nullptr);
        board.handle()->device->pause = noPause;
        for (const FaultCase &f : kFaults) {
            SCOPED_TRACE(f.name);
            board.clearLog();
            board.emulated().failNext(1, f.fault, op.code);
            Outputs out;
            fillSentinel(out);
            Outputs expected = byteCopy(out);
            // A failed peek still reports what the buffer held: the marker the
            // library put there, since the board wrote nothing.
            if (op.code == proto::kPeek) expected.reg.value = 0x0000BADF;

            EXPECT_EQ(op.call(board.handle(), out), f.status);
            board.sentOnce(op.code);
            EXPECT_TRUE(sameBytes(out, expected));
        }
        // The fault was used up by that request: the next one goes through.
        board.clearLog();
        Outputs out;
        fillSentinel(out);
        out.event.timeout = 0;
        if (op.code == proto::kWaitEvent) {
            ASSERT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);
        }
        if (op.code != proto::kWaitHeartbeat && op.code != proto::kWaitMatch) {
            EXPECT_EQ(op.call(board.handle(), out), VELK_SUCCESS);
        }
    }
}

// Missing arguments are refused as a failed request would be (14), and
// nothing reaches the board.
TEST(FailedRequest, MissingHandleOrRecordIsRefusedWithoutARequest) {
    const struct {
        const char *name;
        bool takesRecord;
        VelkStatus (*withoutRecord)(VelkBoard *);  // null record, or only the handle
    } calls[] = {
        {"getTime", true, [](VelkBoard *b) { return VELK_getTime(b, nullptr); }},
        {"setTime", true, [](VelkBoard *b) { return VELK_setTime(b, nullptr); }},
        {"setYear", true, [](VelkBoard *b) { return VELK_setYear(b, nullptr); }},
        {"getDate", true, [](VelkBoard *b) { return VELK_getDate(b, nullptr); }},
        {"setHeartbeat", true, [](VelkBoard *b) { return VELK_setHeartbeat(b, nullptr); }},
        {"setMatchTime", true, [](VelkBoard *b) { return VELK_setMatchTime(b, nullptr); }},
        {"waitHeartbeat", true, [](VelkBoard *b) { return VELK_waitHeartbeat(b, nullptr); }},
        {"waitMatch", true, [](VelkBoard *b) { return VELK_waitMatch(b, nullptr); }},
        {"waitEvent", true, [](VelkBoard *b) { return VELK_waitEvent(b, nullptr); }},
        {"getAltitude", true, [](VelkBoard *b) { return VELK_getAltitude(b, nullptr); }},
        {"getLatitude", true, [](VelkBoard *b) { return VELK_getLatitude(b, nullptr); }},
        {"getLongitude", true, [](VelkBoard *b) { return VELK_getLongitude(b, nullptr); }},
        {"getSatInfo", true, [](VelkBoard *b) { return VELK_getSatInfo(b, nullptr); }},
        {"synchControl", true, [](VelkBoard *b) { return VELK_synchControl(b, nullptr); }},
        {"synchStatus", true, [](VelkBoard *b) { return VELK_synchStatus(b, nullptr); }},
        {"setPropDelayCorr", true, [](VelkBoard *b) { return VELK_setPropDelayCorr(b, nullptr); }},
        {"setOscillator", true, [](VelkBoard *b) { return VELK_setOscillator(b, nullptr); }},
        {"getDriver", true, [](VelkBoard *b) { return VELK_getDriver(b, nullptr); }},
        {"getFirmware", true, [](VelkBoard *b) { return VELK_getFirmware(b, nullptr); }},
        {"getFPGA", true, [](VelkBoard *b) { return VELK_getFPGA(b, nullptr); }},
        {"peek", true, [](VelkBoard *b) { return VELK_peek(b, nullptr); }},
        {"poke", true, [](VelkBoard *b) { return VELK_poke(b, nullptr); }},
        {"simEvent", false, [](VelkBoard *b) { return VELK_simEvent(b); }},
        {"flushFIFO", false, [](VelkBoard *b) { return VELK_flushFIFO(b); }},
        {"resetFirmware", false, [](VelkBoard *b) { return VELK_resetFirmware(b); }},
    };
    OpenBoard board(0x7100);
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.withoutRecord(nullptr), VELK_REQUEST_FAILED);
    }
    // With a handle, only the calls that take a record are refused.
    for (const auto &c : calls) {
        if (!c.takesRecord) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.withoutRecord(board.handle()), VELK_REQUEST_FAILED);
    }
    EXPECT_TRUE(board.nothingSent());
}

}  // namespace
