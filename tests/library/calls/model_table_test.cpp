// What each board model code allows, seen through every model-dependent
// operation: for all fourteen known codes and codes outside the table, which
// calls are sent and which are refused with 5, the set-time flag byte and
// year, the event year, the heartbeat rule and the delay range. One row per
// model, checked against the board's behaviour rather than the library's
// table, so that every operation is shown to follow the same table.
#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

struct ModelRow {
    uint16_t code;
    bool position;  // altitude, latitude, longitude, satellites
    bool fpga;
    bool oscillator;
    bool flush;
    uint8_t timeFlag;       // byte 0 of the set-time request
    bool year;              // year in set-time and in the event reply
    uint16_t divider400Hz;  // heartbeat divider for 400 Hz, clock select 0
    int32_t delayMin, delayMax;
};

// 400 Hz names the heartbeat rule: 3 MHz 7500, 1 kHz 2, 1.28 MHz 3200,
// selectable clock (10 MHz) 65536 - 25000 = 40536.
constexpr ModelRow kModels[] = {
    //  code  pos    fpga   osc    flush  flag year   400 Hz  delay
    {0x7000, false, true, true, false, 0, true, 40536, -999, 999},
    {0x7100, true, true, true, false, 0, true, 40536, -999, 999},
    {0x9051, false, false, false, true, 1, false, 7500, -1000, 8999},
    {0x9052, false, false, false, true, 0, false, 2, -1000, 8999},
    {0x9053, false, false, false, true, 1, false, 2, -1000, 8999},
    {0x9054, false, false, false, true, 0, false, 3200, -1000, 8999},
    {0x9070, true, false, false, true, 0, false, 7500, -1000, 8999},
    {0x9072, true, false, false, true, 0, false, 2, -1000, 8999},
    {0x9150, false, true, false, true, 0, false, 7500, -1000, 8999},
    {0x9151, false, true, false, true, 1, false, 7500, -1000, 8999},
    {0x9152, false, true, false, true, 0, false, 2, -1000, 8999},
    {0x9153, false, true, false, true, 1, false, 2, -1000, 8999},
    {0x9170, true, true, false, true, 0, false, 7500, -1000, 8999},
    {0x9172, true, true, false, true, 0, false, 2, -1000, 8999},
    // Codes the library does not know are accepted and treated alike.
    {0x1234, false, false, false, true, 0, false, 7500, -1000, 8999},
    {0x0000, false, false, false, true, 0, false, 7500, -1000, 8999},
    {0xFFFF, false, false, false, true, 0, false, 7500, -1000, 8999},
};

// A call whose availability depends on the model: sent with `code`, or
// refused with 5 and nothing sent.
struct GatedCall {
    const char *name;
    uint32_t code;
    bool ModelRow::*allowed;
    VelkStatus (*call)(VelkBoard *);
};

const GatedCall kGatedCalls[] = {
    {"getAltitude", proto::kAltitude, &ModelRow::position,
     [](VelkBoard *b) {
         float a;
         return VELK_getAltitude(b, &a);
     }},
    {"getLatitude", proto::kLatitude, &ModelRow::position,
     [](VelkBoard *b) {
         VelkPosition p;
         return VELK_getLatitude(b, &p);
     }},
    {"getLongitude", proto::kLongitude, &ModelRow::position,
     [](VelkBoard *b) {
         VelkPosition p;
         return VELK_getLongitude(b, &p);
     }},
    {"getSatInfo", proto::kSatInfo, &ModelRow::position,
     [](VelkBoard *b) {
         VelkSatInfo s;
         return VELK_getSatInfo(b, &s);
     }},
    {"getFPGA", proto::kFpgaVersion, &ModelRow::fpga,
     [](VelkBoard *b) {
         char t[8];
         return VELK_getFPGA(b, t);
     }},
    {"setOscillator", proto::kOscillator, &ModelRow::oscillator,
     [](VelkBoard *b) {
         const uint8_t block[4] = {2, 0, 0, 0};
         return VELK_setOscillator(b, block);
     }},
    {"flushFIFO", proto::kFlushFifo, &ModelRow::flush, [](VelkBoard *b) { return VELK_flushFIFO(b); }},
};

TEST(ModelTable, EveryModelCodeGatesTheSameOperations) {
    for (const ModelRow &row : kModels) {
        SCOPED_TRACE("model " + hex16(row.code));
        OpenBoard board(row.code);
        ASSERT_NE(board.handle(), nullptr);
        ASSERT_EQ(board.handle()->model, row.code);
        for (const GatedCall &c : kGatedCalls) {
            SCOPED_TRACE(c.name);
            board.clearLog();
            if (row.*c.allowed) {
                EXPECT_EQ(c.call(board.handle()), VELK_SUCCESS);
                board.sentOnce(c.code);
            } else {
                EXPECT_EQ(c.call(board.handle()), VELK_NOT_SUPPORTED);
                EXPECT_TRUE(board.nothingSent());
            }
        }
    }
}

TEST(ModelTable, SetTimeCarriesTheModelFlagAndOnlySomeModelsTheYear) {
    for (const ModelRow &row : kModels) {
        SCOPED_TRACE("model " + hex16(row.code));
        OpenBoard board(row.code);
        ASSERT_NE(board.handle(), nullptr);

        const VelkTime t{0.0, 3, 2, 1, 100, 2001, 0};
        EXPECT_EQ(VELK_setTime(board.handle(), &t), VELK_SUCCESS);
        const Bytes sent = board.sentOnce(proto::kSetTime);
        ASSERT_EQ(sent.size(), 16u);
        EXPECT_EQ(sent[0], row.timeFlag);
        EXPECT_EQ(proto::getU16(&sent[12]), row.year ? 2001 : 0);

        // Only the models that send the year test it.
        board.clearLog();
        const VelkTime outOfRange{0.0, 3, 2, 1, 100, 1989, 0};
        if (row.year) {
            EXPECT_EQ(VELK_setTime(board.handle(), &outOfRange), VELK_BAD_YEAR);
            EXPECT_TRUE(board.nothingSent());
        } else {
            EXPECT_EQ(VELK_setTime(board.handle(), &outOfRange), VELK_SUCCESS);
            EXPECT_EQ(proto::getU16(&board.sentOnce(proto::kSetTime)[12]), 0);
        }
    }
}

TEST(ModelTable, OnlyYearModelsReportTheEventYearAndExtraBytes) {
    for (const ModelRow &row : kModels) {
        SCOPED_TRACE("model " + hex16(row.code));
        OpenBoard board(row.code);
        ASSERT_NE(board.handle(), nullptr);
        // The emulated board puts the year in bytes 12..13 and the tag's
        // sequence number (1 for the first) in bytes 14..15 for every model.
        ASSERT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);
        VelkEvent e{};
        fillSentinel(e);
        e.timeout = 0;
        ASSERT_EQ(VELK_waitEvent(board.handle(), &e), VELK_SUCCESS);
        EXPECT_EQ(e.days, 61);
        EXPECT_EQ(e.year, row.year ? 2024 : 0);
        EXPECT_EQ(e.extra[0], row.year ? 1 : 0);
        EXPECT_EQ(e.extra[1], 0);
    }
}

TEST(ModelTable, HeartbeatRuleFollowsTheModelFamily) {
    for (const ModelRow &row : kModels) {
        SCOPED_TRACE("model " + hex16(row.code));
        OpenBoard board(row.code);
        ASSERT_NE(board.handle(), nullptr);
        const VelkHeartbeat hb{1, 0xE5, 0, 400.0};
        EXPECT_EQ(VELK_setHeartbeat(board.handle(), &hb), VELK_SUCCESS);
        const Bytes sent = board.sentOnce(proto::kHeartbeat);
        ASSERT_EQ(sent.size(), 6u);
        EXPECT_EQ(proto::getU16(&sent[2]), row.divider400Hz);
    }
}

TEST(ModelTable, PropagationDelayRangeFollowsTheModel) {
    for (const ModelRow &row : kModels) {
        SCOPED_TRACE("model " + hex16(row.code));
        OpenBoard board(row.code);
        ASSERT_NE(board.handle(), nullptr);
        const struct {
            int32_t correction;
            VelkStatus status;
        } cases[] = {
            {row.delayMin, VELK_SUCCESS},
            {row.delayMax, VELK_SUCCESS},
            {row.delayMin - 1, VELK_BAD_CORRECTION},
            {row.delayMax + 1, VELK_BAD_CORRECTION},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.correction);
            board.clearLog();
            EXPECT_EQ(VELK_setPropDelayCorr(board.handle(), &c.correction), c.status);
            if (c.status == VELK_SUCCESS)
                EXPECT_EQ(proto::getU32(board.sentOnce(proto::kPropDelay).data()), static_cast<uint32_t>(c.correction));
            else
                EXPECT_TRUE(board.nothingSent());
        }
    }
}

// The operations that do not depend on the model are sent for every code.
TEST(ModelTable, UngatedOperationsAreSentForEveryModel) {
    const struct {
        const char *name;
        uint32_t code;
        VelkStatus (*call)(VelkBoard *);
    } calls[] = {
        {"getTime", proto::kTime,
         [](VelkBoard *b) {
             VelkTime t;
             return VELK_getTime(b, &t);
         }},
        {"getDate", proto::kDate,
         [](VelkBoard *b) {
             VelkDate d;
             return VELK_getDate(b, &d);
         }},
        {"setYear", proto::kSetYear,
         [](VelkBoard *b) {
             const uint8_t y[4] = {0xE8, 0x07, 0, 0};
             return VELK_setYear(b, y);
         }},
        {"simEvent", proto::kSimEvent, [](VelkBoard *b) { return VELK_simEvent(b); }},
        {"synchStatus", proto::kSyncStatus,
         [](VelkBoard *b) {
             uint8_t s[4] = {};
             return VELK_synchStatus(b, s);
         }},
        {"synchControl", proto::kSyncControl,
         [](VelkBoard *b) {
             uint8_t s[4] = {1};
             return VELK_synchControl(b, s);
         }},
        {"getDriver", proto::kDriverVersion,
         [](VelkBoard *b) {
             char v[7] = {};
             return VELK_getDriver(b, v);
         }},
        {"getFirmware", proto::kFirmwareVersion,
         [](VelkBoard *b) {
             uint8_t v[4] = {};
             return VELK_getFirmware(b, v);
         }},
        {"poke", proto::kPoke,
         [](VelkBoard *b) {
             const VelkRegister r{4, 5};
             return VELK_poke(b, &r);
         }},
        {"peek", proto::kPeek,
         [](VelkBoard *b) {
             VelkRegister r{4, 0};
             return VELK_peek(b, &r);
         }},
    };
    for (const ModelRow &row : kModels) {
        SCOPED_TRACE("model " + hex16(row.code));
        OpenBoard board(row.code);
        ASSERT_NE(board.handle(), nullptr);
        for (const auto &c : calls) {
            SCOPED_TRACE(c.name);
            board.clearLog();
            EXPECT_EQ(c.call(board.handle()), VELK_SUCCESS);
            board.sentOnce(c.code);
        }
    }
}

}  // namespace
