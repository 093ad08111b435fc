// The exchange list: showing every member, and reading in order up to the
// first field that fails.
#include <gtest/gtest.h>

#include <map>

#include "dialogkit/exchange.h"

namespace {

using namespace dialogkit;

// Controls held in maps, as a dialog's controls would hold them.
class FakeControls final : public ControlAccess {
public:
    // Keyed by control id. An entry exists only where a test or a setter put one, so a test can
    // compare the whole map to see exactly which controls were written.
    std::map<int, std::string> texts;
    std::map<int, bool> checks;
    std::map<int, int> selections;

    // The getters look up with count() and at(), so asking for an absent id adds no entry: it
    // reads as empty text, unchecked, or -1 for no selection.
    std::string text(int id) const override { return texts.count(id) ? texts.at(id) : std::string(); }
    void setText(int id, const std::string &text) override { texts[id] = text; }
    bool isChecked(int id) const override { return checks.count(id) && checks.at(id); }
    void setChecked(int id, bool checked) override { checks[id] = checked; }
    int selectedIndex(int id) const override { return selections.count(id) ? selections.at(id) : -1; }
    void setSelectedIndex(int id, int index) override { selections[id] = index; }
};

// The members of a time-setting dialog with one field of every kind.
struct Members {
    // The starting values are what a test finds in a member that a read did not reach.
    std::int16_t days = 45;
    std::uint8_t hours = 13;
    std::uint32_t timeout = 300;
    std::int32_t correction = -20;
    double seconds = 5.25;
    float altitude = 123.4f;
    std::string name = "VELKpci0";
    int enabled = 1;
    int mode = 1;

    // The list refers to the members of this object, as read() changes them through it, so the
    // object has to outlive the returned list.
    Exchange exchange() {
        Exchange list;
        // The order of these calls is the order of reading, whatever the ids. Only days, hours and
        // seconds have a range.
        list.smallInteger(1000, days, IntegerRange{0, 366})
            .byte(1003, hours, IntegerRange{0, 23})
            .count(1032, timeout)
            .integer(1019, correction)
            .real(1002, seconds, RealRange{0, 60})
            .shortReal(1021, altitude)
            .text(1004, name)
            .checkBox(1007, enabled)
            .list(1006, mode);
        return list;
    }
};

TEST(Exchange, ShowWritesEveryMemberInItsFormat) {
    Members members;
    FakeControls controls;
    members.exchange().show(controls);
    const std::map<int, std::string> expected = {
        {1000, "45"}, {1003, "13"}, {1032, "300"}, {1019, "-20"}, {1002, "5.25"}, {1021, "123.4"}, {1004, "VELKpci0"},
    };
    // Comparing the whole map also catches a text written to the check box or the list.
    EXPECT_EQ(controls.texts, expected);
    EXPECT_TRUE(controls.checks.at(1007));
    EXPECT_EQ(controls.selections.at(1006), 1);
}

TEST(Exchange, ReadTakesEveryFieldWhenAllRead) {
    Members members;
    FakeControls controls;
    // A leading blank is skipped for the number in 1000 but kept in the text of 1004. "-1" wraps
    // to 4294967295 in the unsigned count, and "1e3" reads as 1000 in the real field.
    controls.texts = {{1000, " 366"}, {1003, "23"},  {1032, "-1"},    {1019, "8999"},
                      {1002, "59.5"}, {1021, "1e3"}, {1004, " DEMO "}};
    controls.checks[1007] = false;
    // Having nothing selected is no failure: -1 is stored as the mode.
    controls.selections[1006] = -1;

    // An empty optional means that every field was read.
    EXPECT_EQ(members.exchange().read(controls), std::nullopt);
    EXPECT_EQ(members.days, 366);
    EXPECT_EQ(members.hours, 23);
    EXPECT_EQ(members.timeout, 4294967295u);
    EXPECT_EQ(members.correction, 8999);
    EXPECT_EQ(members.seconds, 59.5);
    EXPECT_EQ(members.altitude, 1000.0f);
    EXPECT_EQ(members.name, " DEMO ");  // text is taken as it is
    EXPECT_EQ(members.enabled, 0);
    EXPECT_EQ(members.mode, -1);
}

// One row: the texts typed, the failure expected, and the members as the read leaves them.
// Controls past the failing one need no text.
struct StopCase {
    const char *what;
    std::map<int, std::string> texts;
    // Holds the id of the failing control and the message for it.
    ExchangeFailure failure;
    // Members afterwards.
    std::int16_t days;
    std::uint8_t hours;
    double seconds;
};

// Reading stops at the first failing field: the ones before it have their
// new values, a field that read but is out of range keeps the value read,
// and the ones after it keep their former values (45, 13, 5.25 at the start).
TEST(Exchange, ReadStopsAtTheFirstFailure) {
    // Hours shows the two ways to fail. "24" reads as a byte and is stored before the range 0 to
    // 23 rejects it, so hours ends as 24; "256" does not read as a byte at all, so hours stays 13
    // and the message names 255 instead of 23.
    const std::vector<StopCase> cases = {
        {"first field does not read", {{1000, "ab"}, {1003, "1"}}, {1000, "Please enter an integer."}, 45, 13, 5.25},
        {"first field out of range",
         {{1000, "367"}, {1003, "1"}},
         {1000, "Please enter an integer between 0 and 366."},
         367,
         13,
         5.25},
        {"second field out of range",
         {{1000, "7"}, {1003, "24"}},
         {1003, "Please enter an integer between 0 and 23."},
         7,
         24,
         5.25},
        {"byte beyond 255",
         {{1000, "7"}, {1003, "256"}},
         {1003, "Please enter an integer between 0 and 255."},
         7,
         13,
         5.25},
        {"empty count", {{1000, "7"}, {1003, "1"}, {1032, ""}}, {1032, "Please enter a positive integer."}, 7, 1, 5.25},
        {"real out of range",
         {{1000, "7"}, {1003, "1"}, {1032, "9"}, {1019, "2"}, {1002, "60.5"}},
         {1002, "Please enter a number between 0 and 60."},
         7,
         1,
         60.5},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        Members members;
        // An untouched copy supplies the expected values of the members that lie after every
        // failure in the table.
        const Members before;
        FakeControls controls;
        controls.texts = row.texts;
        // Unchecked and index 0 differ from the starting values of 1 in both members, so reading
        // past the failure would show.
        controls.checks[1007] = false;
        controls.selections[1006] = 0;

        // Equal only if read() returned a failure with the same id and the same message.
        EXPECT_EQ(members.exchange().read(controls), row.failure);
        EXPECT_EQ(members.days, row.days);
        EXPECT_EQ(members.hours, row.hours);
        EXPECT_EQ(members.seconds, row.seconds);
        // Fields after the failure are never reached.
        EXPECT_EQ(members.altitude, before.altitude);
        EXPECT_EQ(members.name, before.name);
        EXPECT_EQ(members.enabled, before.enabled);
        EXPECT_EQ(members.mode, before.mode);
    }
}

TEST(Exchange, ListBoundToItsControlIsLeftAlone) {
    Exchange exchange;
    // No member is given here, so show() has no value to write and the selection made beforehand
    // survives; reading has nothing to store and reports no failure.
    exchange.list(1006);
    FakeControls controls;
    controls.selections[1006] = 1;
    exchange.show(controls);
    EXPECT_EQ(controls.selections.at(1006), 1);
    EXPECT_EQ(exchange.read(controls), std::nullopt);
}

}  // namespace
