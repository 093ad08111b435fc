// Altitude, latitude, longitude and satellites: the unsigned fixed-point
// replies converted to floating point, the request sizes, and a refused
// query that neither sends nor writes.
#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

TEST(GetAltitude, TenthsOfAMetreUnsigned) {
    const struct {
        uint32_t tenths;
        float metres;
    } cases[] = {
        {1234, 123.4f},
        {0, 0.0f},
        {1, 0.1f},
        {0x80000000u, 214748364.8f},  // no sign bit: never negative
        {0xFFFFFFFFu, 429496729.5f},  // about 4.295e8 m
    };
    OpenBoard board(0x9070);
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tenths);
        board.emulated().setAltitudeTenths(c.tenths);
        board.clearLog();
        float altitude = -1.0f;
        ASSERT_EQ(VELK_getAltitude(board.handle(), &altitude), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kAltitude).size(), 4u);
        EXPECT_FLOAT_EQ(altitude, c.metres);
    }
}

TEST(GetLatitudeLongitude, DegreesCopiedMinutesInTenThousandths) {
    const struct {
        velk::emu::Position reply;
        uint16_t degrees;
        float minutes;
    } cases[] = {
        {{225, 305000}, 225, 30.5f},
        {{38, 533790}, 38, 53.379f},
        {{0, 0}, 0, 0.0f},
        {{0xFFFF, 0xFFFFFFFFu}, 0xFFFF, 429496.7295f},  // both unsigned, copied as they come
    };
    OpenBoard board(0x7100);
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        // Each query must read its own reply: the other one holds something else.
        const velk::emu::Position other{7, 70000};
        const struct {
            const char *name;
            uint32_t code;
            VelkStatus (*call)(VelkBoard *, VelkPosition *);
        } queries[] = {{"latitude", proto::kLatitude, VELK_getLatitude},
                       {"longitude", proto::kLongitude, VELK_getLongitude}};
        for (const auto &q : queries) {
            SCOPED_TRACE(q.name);
            const bool latitude = q.code == proto::kLatitude;
            board.emulated().setLatitude(latitude ? c.reply : other);
            board.emulated().setLongitude(latitude ? other : c.reply);
            board.clearLog();
            VelkPosition p;
            fillSentinel(p);
            ASSERT_EQ(q.call(board.handle(), &p), VELK_SUCCESS);
            EXPECT_EQ(board.sentOnce(q.code).size(), 8u);
            EXPECT_EQ(p.degrees, c.degrees);
            EXPECT_FLOAT_EQ(p.minutes, c.minutes);
        }
    }
}

TEST(GetSatInfo, TrackedAndExtraBytes) {
    const struct { uint8_t tracked, extra; } cases[] = {{8, 0}, {12, 0x5A}, {0, 0}, {255, 255}};
    OpenBoard board(0x9172);
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.tracked));
        board.emulated().setSatellites(c.tracked, c.extra);
        board.clearLog();
        VelkSatInfo s;
        fillSentinel(s);
        ASSERT_EQ(VELK_getSatInfo(board.handle(), &s), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kSatInfo).size(), 2u);
        EXPECT_EQ(s.tracked, c.tracked);
        EXPECT_EQ(s.extra, c.extra);
    }
}

TEST(PositionQueries, RefusedModelLeavesTheOutputsAlone) {
    for (const uint16_t model : {0x7000, 0x9150, 0x1234}) {
        SCOPED_TRACE(hex16(model));
        OpenBoard board(model);
        ASSERT_NE(board.handle(), nullptr);
        float altitude = -1.0f;
        VelkPosition p;
        fillSentinel(p);
        VelkSatInfo s;
        fillSentinel(s);
        const Bytes pBefore = bytesOf(p), sBefore = bytesOf(s);
        EXPECT_EQ(VELK_getAltitude(board.handle(), &altitude), VELK_NOT_SUPPORTED);
        EXPECT_EQ(VELK_getLatitude(board.handle(), &p), VELK_NOT_SUPPORTED);
        EXPECT_EQ(VELK_getLongitude(board.handle(), &p), VELK_NOT_SUPPORTED);
        EXPECT_EQ(VELK_getSatInfo(board.handle(), &s), VELK_NOT_SUPPORTED);
        EXPECT_EQ(altitude, -1.0f);
        EXPECT_EQ(bytesOf(p), pBefore);
        EXPECT_EQ(bytesOf(s), sBefore);
        EXPECT_TRUE(board.nothingSent());
    }
}

}  // namespace
