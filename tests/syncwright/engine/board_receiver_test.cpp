// The board's receiver as the worker reads it for the feeds: asked as the
// plan says, never again of a model without one, and nothing asked of no
// board at all.
#include "board_receiver.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "velk_protocol.h"

namespace syncwright {
namespace {

struct ReceiverCase {
    const char *name;
    uint16_t model;
    ReceiverReads reads;
    // Expected over three readings.
    std::size_t requests;
    BoardReceiver receiver;
    std::vector<bool> withSatellites;
};

void PrintTo(const ReceiverCase &c, std::ostream *os) { *os << c.name; }

class ReceiverReads3 : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverReads3, AsksAsThePlanSays) {
    const ReceiverCase &c = GetParam();
    velk::testing::EmulatorFixture emulator(c.model);
    VelkBoard *board = emulator.open();
    ASSERT_NE(board, nullptr);
    ReceiverReader reader(c.reads);
    for (std::size_t i = 0; i < 3; ++i) {
        Reading reading;
        reader.fill(board, reading);
        EXPECT_EQ(reading.receiver, c.receiver) << "reading " << i;
        EXPECT_EQ(reading.satellitesTracked.has_value(), c.withSatellites[i]) << "reading " << i;
    }
    EXPECT_EQ(emulator.requestCount(velk::protocol::kSatInfo), c.requests);
    VELK_close(board);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, ReceiverReads3,
    ::testing::Values(
        ReceiverCase{"NeverAsked", 0x9070, ReceiverReads::Never, 0, BoardReceiver::Unknown, {false, false, false}},
        ReceiverCase{
            "GpsUntilKnown", 0x9070, ReceiverReads::UntilKnown, 1, BoardReceiver::Satellites, {true, false, false}},
        ReceiverCase{
            "GpsEveryReading", 0x9070, ReceiverReads::EveryReading, 3, BoardReceiver::Satellites, {true, true, true}},
        // The library answers for a model without a receiver: no request.
        ReceiverCase{"TimeCodeEveryReading",
                     0x9051,
                     ReceiverReads::EveryReading,
                     0,
                     BoardReceiver::None,
                     {false, false, false}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReceiverReader, NoBoardIsNotAskedAndTellsNothing) {
    ReceiverReader reader(ReceiverReads::EveryReading);
    Reading reading;
    reader.fill(nullptr, reading);
    EXPECT_EQ(reading.receiver, BoardReceiver::Unknown);
    EXPECT_FALSE(reading.satellitesTracked);
}

}  // namespace
}  // namespace syncwright
