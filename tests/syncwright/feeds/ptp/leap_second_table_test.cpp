// The host's leap-second table: the IERS form read (comments, expiry,
// entries), refused when it is not one, the offset and the leap flags at a
// given instant, validity ending with the table, and the file read again
// when it changes or used as a fallback when it is missing.
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "leap_second_table.h"
#include "temp_dir.h"
#include "missing_program.h"

namespace {

using namespace std::chrono;
using namespace syncwright;

// Seconds from 1900, where the table's timestamps start, to 1970: 70 years with 17 leap days are
// 25,567 days of 86,400 s.
constexpr int64_t kNtpToUnix = 2'208'988'800;

sys_seconds utc(int y, unsigned m, unsigned d, int hour = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(hour);
}

// Writes an instant as the table does, so 1 January 2017 (1,483,228,800 in Unix time) becomes
// 3692217600.
std::string ntp(sys_seconds t) { return std::to_string(t.time_since_epoch().count() + kNtpToUnix); }

// The tail of tzdata's table, in its own form, expiring on `expires`.
std::string tableText(sys_seconds expires) {
    // The separators differ on purpose of the form: tabs in two entries, spaces in the third, a
    // blank line between them. The "#$" and "#h" lines have to be passed over like comments, while
    // "#@" carries the expiry.
    return "#\tIn the public domain.\n"
           "#$\t 3960835200\n"
           "#@\t" +
           ntp(expires) +
           "\n"
           "#\n" +
           ntp(utc(2012, 7, 1)) + "\t35\t# 1 Jul 2012\n" + ntp(utc(2015, 7, 1)) + "\t36\t# 1 Jul 2015\n\n" +
           ntp(utc(2017, 1, 1)) + "     37      # 1 Jan 2017\n" + "#h\t16edd0f0 3666784f 37db6bdd e74ced87 59af48f1\n";
}

TEST(LeapSecondTable, TheHostsOwnTableSays37Since2017) {
    LeapSecondFile file;
    std::string problem;
    // The lambda returns an empty optional when the file cannot be opened, which keeps a missing
    // table apart from an empty one; an empty one goes on to the parser and fails there.
    const std::optional<std::string> text = [&]() -> std::optional<std::string> {
        std::ifstream in(file.path());
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    if (!text) VELK_SKIP_MISSING(file.path() << " (Debian package tzdata)");
    const auto table = parseLeapSecondTable(*text, problem);
    ASSERT_TRUE(table) << problem;
    // Only the seconds are compared, at fixed dates in the past, so the result does not depend on
    // the day the test runs.
    EXPECT_EQ(utcOffsetAt(*table, utc(2017, 6, 1)).seconds, 37);
    EXPECT_EQ(utcOffsetAt(*table, utc(2016, 6, 1)).seconds, 36);
}

TEST(LeapSecondTable, GivesTheOffsetInForceAndValidUntilItExpires) {
    std::string problem;
    const auto table = parseLeapSecondTable(tableText(utc(2030, 6, 28)), problem);
    ASSERT_TRUE(table) << problem;
    // Three entries out of this text also show that the comments and the blank line were not taken
    // for entries. ASSERT stops here, before offsets are looked up in a wrong table.
    ASSERT_EQ(table->entries.size(), 3u);
    // leap61 covers the whole last UTC day before an offset grows: from 31 December 2016 00:00 to
    // 23:59:59, but not 23:00 on the 30th. An entry counts from its own instant on. The expiry
    // instant is already invalid, yet the last offset, 37, is still given.
    struct {
        const char *what;
        sys_seconds at;
        int16_t seconds;
        bool valid, leap61;
    } cases[] = {
        {"before the table", utc(2000, 1, 1), kFallbackUtcOffset, false, false},
        {"between entries", utc(2013, 1, 1), 35, true, false},
        {"the last day before a leap second", utc(2016, 12, 31, 0), 36, true, true},
        {"its last second", utc(2016, 12, 31, 23) + minutes(59) + seconds(59), 36, true, true},
        {"the day before that", utc(2016, 12, 30, 23), 36, true, false},
        {"the instant of the entry", utc(2017, 1, 1), 37, true, false},
        {"today", utc(2027, 1, 2), 37, true, false},
        {"expired", utc(2030, 6, 28), 37, false, false},
    };
    for (const auto &c : cases) {
        const UtcOffset o = utcOffsetAt(*table, c.at);
        EXPECT_EQ(o.seconds, c.seconds) << c.what;
        EXPECT_EQ(o.valid, c.valid) << c.what;
        EXPECT_EQ(o.leap61, c.leap61) << c.what;
        EXPECT_FALSE(o.leap59) << c.what;
    }
}

// The offset falls from 37 to 36 on 1 July 2035, so noon on 30 June lies in the last day before a
// second is taken out. The expiry in 2040 keeps the table valid at that time, without which no
// flag would be due.
TEST(LeapSecondTable, ALeapSecondTakenAwaySetsLeap59) {
    std::string problem;
    const std::string text =
        "#@ " + ntp(utc(2040, 1, 1)) + "\n" + ntp(utc(2017, 1, 1)) + " 37\n" + ntp(utc(2035, 7, 1)) + " 36\n";
    const auto table = parseLeapSecondTable(text, problem);
    ASSERT_TRUE(table) << problem;
    const UtcOffset o = utcOffsetAt(*table, utc(2035, 6, 30, 12));
    EXPECT_TRUE(o.leap59);
    EXPECT_FALSE(o.leap61);
}

TEST(LeapSecondTable, WhatIsNotATableIsRefusedWithTheReason) {
    const std::string expiry = "#@ " + ntp(utc(2030, 1, 1)) + "\n";
    struct {
        const char *what;
        std::string text;
        // Only a part of the expected message, looked for with find, so the wording around it may
        // change.
        const char *problem;
    } cases[] = {
        {"empty", "", "no leap-second entries"},
        {"only comments", "# nothing\n" + expiry, "no leap-second entries"},
        {"no expiry", ntp(utc(2017, 1, 1)) + " 37\n", "no expiry line"},
        {"an expiry that is not a number", "#@ soon\n" + ntp(utc(2017, 1, 1)) + " 37\n", "line 1: an expiry"},
        {"a word for an offset", expiry + ntp(utc(2017, 1, 1)) + " thirty-seven\n", "line 2: not"},
        {"a stray word after the pair", expiry + ntp(utc(2017, 1, 1)) + " 37 x\n", "line 2: not"},
        {"a time before 1900", expiry + "-1 37\n", "line 2: a time out of range"},
        {"a time past any calendar", expiry + "99999999999999999 37\n", "line 2: a time out of range"},
        {"a negative offset", expiry + ntp(utc(2017, 1, 1)) + " -37\n", "an offset of -37 s"},
        {"out of order", expiry + ntp(utc(2017, 1, 1)) + " 37\n" + ntp(utc(2015, 7, 1)) + " 36\n",
         "line 3: out of order"},
        {"an HTML page", "<html><body>Not Found</body></html>\n", "line 1: not"},
    };
    for (const auto &c : cases) {
        std::string problem;
        EXPECT_FALSE(parseLeapSecondTable(c.text, problem)) << c.what;
        // The reason is checked as well as the refusal, since a text refused for some other fault
        // would otherwise pass.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

// One LeapSecondFile lives through all the steps while the file changes beneath it, so their order
// matters. Each call of at() has to notice the change, and problem() is looked at after it.
TEST(LeapSecondTable, TheFileIsReadAgainWhenItChangesAndFallsBackWhenMissing) {
    velk::testing::TempDir dir;
    const std::string path = dir.path() + "/leap-seconds.list";
    LeapSecondFile file(path);
    const UtcOffset missing = file.at(utc(2027, 1, 2));
    EXPECT_EQ(missing.seconds, kFallbackUtcOffset);
    EXPECT_FALSE(missing.valid);
    EXPECT_NE(file.problem().find("cannot be read (No such file or directory)"), std::string::npos) << file.problem();

    std::ofstream(path) << tableText(utc(2026, 6, 28));
    // An expired table still gives its last offset, 37, but not as valid. That differs from the
    // missing file above, where the fallback is used.
    const UtcOffset expired = file.at(utc(2027, 1, 2));
    EXPECT_EQ(expired.seconds, 37);
    EXPECT_FALSE(expired.valid);
    EXPECT_EQ(file.problem(), "expired on 2026-06-28");

    // The two tables are otherwise equally long, as both expiry times have ten digits; the added
    // newline makes the size differ too, not only the content.
    std::ofstream(path) << tableText(utc(2027, 12, 28)) << "\n";  // a newer tzdata, a byte longer
    EXPECT_TRUE(file.at(utc(2027, 1, 2)).valid);
    // The earlier expiry message has to be cleared once a good table is read.
    EXPECT_EQ(file.problem(), "");

    // A broken file after a good one: the table read before must not go on being reported as
    // valid.
    std::ofstream(path) << "garbage\n";
    EXPECT_FALSE(file.at(utc(2027, 1, 2)).valid);
    EXPECT_NE(file.problem().find("not a leap-second table (line 1"), std::string::npos) << file.problem();
}

}  // namespace
