/*
 * Checks CTimeT, a count of seconds since 1970, in its conversions to and from date texts,
 * formatted texts, durations and string maps. Date texts are valid from 0 to kLastValid, the last
 * second of the year 3000; outside that, output throws, while parsing returns false and sets 0.
 * Zone-dependent tests switch the process time zone through CZone, which puts the old one back at
 * the end of its scope. UTC results are compared under several zones because they must not depend
 * on the local one.
 */
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CTimeT.h"
#include "test_support/hlx_test.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

using hlx::CException;
using hlx::CTimeT;
using hlx::test::caught;

namespace {
// Sets the process time zone for one scope.
class CZone {
public:
    // Copies the old value before setenv(), which may invalidate the pointer from getenv().
    // tzset() makes the C library take up the new zone; localtime_r() need not do so by itself.
    explicit CZone(const char* zone) {
        const char* old = std::getenv("TZ");
        if (old != nullptr)
            m_saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CZone() {
        // A variable that was unset is removed again, not set to an empty text, which would be a
        // different setting.
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_saved;
};

// Not all offsets are whole hours: St. John's is three and a half hours behind UTC in winter, and
// Lord Howe moves its clock by only half an hour.
const char* const kZones[] = {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"};
constexpr int64_t kJan2000 = 946684800;
} // namespace

TEST(CTimeT, DateTextOfUtcRoundTripsAroundEveryZoneChange) {
    // The instants, 2000 to 2030, at which any of the zones changes its offset.
    std::set<int64_t> changes;
    const int64_t end = 1924992000; // 2031-01-01
    for (const char* zone : kZones) {
        CZone scope(zone);
        long previous = LONG_MIN;
        // Half-hour steps record the first sampled instant that has the new offset.
        for (int64_t t = kJan2000; t < end; t += 1800) {
            time_t tt = static_cast<time_t>(t);
            struct tm local;
            localtime_r(&tt, &local);
            // LONG_MIN marks the first sample, which has nothing to be compared with.
            if (previous != LONG_MIN && local.tm_gmtoff != previous)
                changes.insert(t);
            previous = local.tm_gmtoff;
        }
    }
    // Without this check the test could pass on nothing: if the zone data were missing, no offset
    // would change and the loops below would be empty.
    ASSERT_GT(changes.size(), 150u);
    for (const char* zone : kZones) {
        CZone scope(zone);
        for (int64_t change : changes) {
            // Starts a day before the change, rounded down to a full hour, and goes on hourly to a
            // day after it. The span covers local hours that are skipped or repeated, where a UTC
            // conversion that went through local time would go wrong.
            for (int64_t t = change - 86400 - change % 3600; t <= change + 86400; t += 3600) {
                CTimeT parsed;
                std::string text = CTimeT(t).dateUTC();
                ASSERT_TRUE(parsed.set(text)) << zone << " " << text;
                ASSERT_EQ(parsed.value(), t) << zone << " " << text;
            }
        }
    }
}

TEST(CTimeT, DateTexts) {
    EXPECT_EQ(CTimeT(0).dateUTC(), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(CTimeT(kJan2000 + 86399).dateUTC(), "Sat Jan 01 23:59:59 2000");
    EXPECT_EQ(CTimeT(CTimeT::kLastValid).dateUTC(), "Wed Dec 31 23:59:59 3000");
    EXPECT_EQ(CTimeT(0).date(false), "Thu Jan 01 00:00:00 1970");
    {
        CZone zone("Europe/Berlin");
        EXPECT_EQ(CTimeT(0).dateLocal(), "Thu Jan 01 01:00:00 1970");
        EXPECT_EQ(CTimeT(0).date(true), "Thu Jan 01 01:00:00 1970");
    }
    // The nearest values outside the range on both sides, then the extremes of the type.
    for (int64_t bad : {int64_t{-1}, int64_t{INT64_MIN}, CTimeT::kLastValid + 1, int64_t{INT64_MAX}}) {
        CException e = caught([&] { CTimeT(bad).dateUTC(); });
        EXPECT_EQ(e.where(), "CTimeT::dateUTC");
        EXPECT_EQ(e.text(), "Cannot display time string. (Invalid time.)");
        EXPECT_EQ(caught([&] { CTimeT(bad).dateLocal(); }).reason().format(), "Invalid time.");
    }
}

// The text is the C library's calendar of the time, as printf writes its fields.
TEST(CTimeT, DateTextIsTheCalendarOfTheTimeOverTheWholeRange) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The step is 28563833 seconds, about 331 days. It is no whole number of minutes, hours or
    // days, so all fields keep changing over the more than 1100 samples.
    for (int64_t t = 0; t <= CTimeT::kLastValid; t += 7919 * 3607) {
        const time_t value = static_cast<time_t>(t);
        struct tm calendar {};
        ASSERT_NE(gmtime_r(&value, &calendar), nullptr);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%s %s %02d %02d:%02d:%02d %d", days[calendar.tm_wday],
                      months[calendar.tm_mon], calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec,
                      calendar.tm_year + 1900);
        ASSERT_EQ(CTimeT(t).dateUTC(), expected) << t;
    }
}

TEST(CTimeT, ParsingDateTexts) {
    for (const char* zone : kZones) {
        CZone scope(zone);
        struct Row {
            const char* text;
            int64_t value;
        };
        // The weekday is optional and not checked against the date: 1 January 2000 was a Saturday,
        // yet "fri" passes. A day up to 31 is accepted in any month and runs over, so "Feb 31
        // 2000" is 31 + 29 + 1 = 61 days after 1 January, which is 2 March.
        for (Row row : std::initializer_list<Row>{
                 {"Sat Jan 01 00:00:00 2000", kJan2000},
                 {"Jan 1 2000", kJan2000},
                 {"fri jan 01 00:00:00 2000", kJan2000},
                 {"  JAN   1  2000", kJan2000},
                 {"Jan 1 2000\r\n", kJan2000},
                 {"Jan 1 2000 \t ", kJan2000},
                 {"Jan 1 1:02:03 2000", kJan2000 + 3723},
                 {"Thu Jan 01 00:00:00 1970", 0},
                 {"Feb 31 2000", kJan2000 + (31 + 29 + 1) * 86400},
                 {"Dec 31 23:59:59 3000", CTimeT::kLastValid},
             }) {
            // Starts at 99 so that a value left untouched shows. Since 0 is also a valid time,
            // only the return value tells success from failure.
            CTimeT t(99);
            EXPECT_TRUE(t.set(row.text)) << zone << " " << row.text;
            EXPECT_EQ(t.value(), row.value) << zone << " " << row.text;
        }
        // A clock time needs all three fields, a year exactly four digits, and nothing but white
        // space may follow it. A tab is accepted at the end but does not separate fields, as the
        // last text shows.
        for (const char* text : {"",
                                 "   ",
                                 "Thu Jan 01 00:00 1970",
                                 "Thu Jan 01",
                                 "Foo 1 2000",
                                 "May I help",
                                 "Thu",
                                 "Jan",
                                 "Jan 1",
                                 "Jan 1 00:00:00",
                                 "January 1 2000",
                                 "Jan 0 2000",
                                 "Jan 32 2000",
                                 "Jan 1 200",
                                 "Jan 1 20000",
                                 "Jan 1 2000 x",
                                 "Jan 1 2000\tx",
                                 "Jan 1 24:00:00 2000",
                                 "Jan 1 1:60:00 2000",
                                 "Jan 1 1:2:3:4 2000",
                                 "Jan 1 :: 2000",
                                 "Jan -1 2000",
                                 "Jan 1 +200",
                                 "Dec 31 23:59:59 1969",
                                 "Jan 1 3001",
                                 "Jan\t1 2000"}) {
            CTimeT t(99);
            EXPECT_FALSE(t.set(text)) << zone << " '" << text << "'";
            EXPECT_EQ(t.value(), 0) << text;
        }
    }
}

TEST(CTimeT, ParsingLocalTime) {
    CZone zone("Europe/Berlin");
    CTimeT t;
    EXPECT_TRUE(t.setLocal("Sat Jan 01 00:00:00 2000"));
    // Berlin is one hour ahead of UTC in winter and two in summer, so local midnight comes 3600
    // seconds earlier, and the July time below 7200.
    EXPECT_EQ(t.value(), kJan2000 - 3600);
    EXPECT_TRUE(t.parse(true, "Jul 1 12:00:00 2020"));
    EXPECT_EQ(t.value(), 1593604800 - 7200);
    EXPECT_TRUE(t.parse(false, "Jul 1 12:00:00 2020"));
    EXPECT_EQ(t.value(), 1593604800);
    // Midnight in Berlin on this day is -3600, before the first valid time, so it is refused
    // although the text is well formed.
    EXPECT_FALSE(t.setLocal("Jan 1 00:00:00 1970"));
    EXPECT_EQ(t.value(), 0);
    // None of these instants lies in the autumn hour that occurs twice, where a local text would
    // not name a single time.
    for (int64_t x : {kJan2000, int64_t{1593604800}, int64_t{1700000000}}) {
        EXPECT_TRUE(t.setLocal(CTimeT(x).dateLocal()));
        EXPECT_EQ(t.value(), x);
    }
}

TEST(CTimeT, FormattedTime) {
    EXPECT_EQ(CTimeT(0).formattedTimeUTC("%Y-%m-%d"), "1970-01-01");
    EXPECT_EQ(CTimeT(kJan2000).formattedTimeUTC("%H:%M:%S %j"), "00:00:00 001");
    {
        CZone zone("America/St_Johns");
        EXPECT_EQ(CTimeT(kJan2000).formattedTimeLocal("%Y-%m-%d %H:%M"), "1999-12-31 20:30");
    }
    EXPECT_EQ(CTimeT(0).formattedTimeUTC(""), "");
    // A result holds at most 255 characters. A longer one comes back empty, not cut short, so it
    // looks the same as the result of an empty format.
    EXPECT_EQ(CTimeT(0).formattedTimeUTC(std::string(300, 'x').c_str()), "");
    EXPECT_EQ(CTimeT(0).formattedTimeUTC(std::string(255, 'x').c_str()), std::string(255, 'x'));

    CException e = caught([] { CTimeT(0).formattedTimeUTC(nullptr); });
    EXPECT_EQ(e.where(), "CTimeT::_formattedTime");
    EXPECT_EQ(e.text(), "Cannot format time string. (Invalid format specifier.)");
    e = caught([] { CTimeT(-1).formattedTimeLocal("%Y"); });
    EXPECT_EQ(e.text(), "Cannot format time string. (Invalid time.)");
    e = caught([] { CTimeT(CTimeT::kLastValid + 1).formattedTimeUTC("%Y"); });
    EXPECT_EQ(e.text(), "Cannot format time string. (Invalid time.)");
}

TEST(CTimeT, Durations) {
    struct Out {
        int64_t value;
        const char* text;
    };
    // Hours are not carried into days, so 90000 seconds are 25 hours. Only -1 means infinite;
    // other negative values give a sign to each field that is not zero. The count is cut to 32
    // bits first, which leaves 5 of 2^32 + 5.
    for (Out row : std::initializer_list<Out>{{3725, "1:2:5"},
                                              {90000, "25:0:0"},
                                              {-1, "infinite"},
                                              {-61, "0:-1:-1"},
                                              {0, "0:0:0"},
                                              {(int64_t{1} << 32) + 5, "0:0:5"}})
        EXPECT_EQ(CTimeT(row.value).duration(), row.text) << row.value;

    struct In {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Fields count from the right: seconds, minutes, hours, days. The sixth stands for 365 days,
    // and a seventh is ignored. Empty or non-numeric fields count as 0, and signed ones are
    // summed, so "1:-5" is 60 - 5 = 55. A negative total is refused, but the whole text "-1" means
    // infinite.
    for (In row : std::initializer_list<In>{
             {"1:2:5", true, 3725},
             {"2:0:0:0", true, 172800},
             {"INFINITY", true, -1},
             {"infinite", true, -1},
             {"-1", true, -1},
             {"5:", true, 300},
             {":5", true, 5},
             {"::", true, 0},
             {"x", true, 0},
             {" +7", true, 7},
             {"1:-5", true, 55},
             {"1:0:0:0:0:0", true, 31536000},
             {"9:1:0:0:0:0:0", true, 31536000},
             {"2147483647:0:0:0:0:0", true, int64_t{2147483647} * 31536000},
             {"100:0:0:0", true, 8640000},
             {"", false, 0},
             {"-5", false, 0},
             {"0:-1", false, 0},
             {" infinite", true, 0},
             {"1:2147483648", false, 0},
             {"2147483648:1", false, 1},
         }) {
        CTimeT t(99);
        EXPECT_EQ(t.setDuration(row.text), row.ok) << row.text;
        // After a failure the value is not always 0. In "2147483648:1" the last field has already
        // added 1 when the first one turns out too large.
        EXPECT_EQ(t.value(), row.value) << row.text;
    }
}

TEST(CTimeT, ArithmeticAndComparisons) {
    CTimeT five(5);
    EXPECT_EQ((five++).value(), 5);
    EXPECT_EQ(five.value(), 6);
    EXPECT_EQ((++five).value(), 7);
    EXPECT_EQ((five--).value(), 7);
    EXPECT_EQ((--five).value(), 5);

    EXPECT_EQ((-five).value(), -5);
    EXPECT_EQ((five + 3).value(), 8);
    EXPECT_EQ((five + CTimeT(3)).value(), 8);
    EXPECT_EQ((five - CTimeT(7)).value(), -2);
    EXPECT_EQ((five * 4).value(), 20);
    // Division rounds toward zero, so -7 / 2 is -3 and not -4.
    EXPECT_EQ((CTimeT(-7) / 2).value(), -3);
    EXPECT_EQ((CTimeT(7) / CTimeT(-2)).value(), -3);
    // Dividing by zero gives 0 and does not trap. Overflow wraps round in 64 bits: the maximum
    // plus 1 is the minimum, and twice the maximum is -2.
    EXPECT_EQ((five / 0).value(), 0);
    EXPECT_EQ((CTimeT(INT64_MIN) / -1).value(), INT64_MIN);
    EXPECT_EQ((CTimeT(INT64_MAX) + 1).value(), INT64_MIN);
    EXPECT_EQ((-CTimeT(INT64_MIN)).value(), INT64_MIN);
    EXPECT_EQ((CTimeT(INT64_MAX) * 2).value(), -2);

    CTimeT t(10);
    t += 5;
    t -= CTimeT(3);
    EXPECT_EQ(t, 12);
    EXPECT_TRUE(t == CTimeT(12));
    EXPECT_TRUE(t != 13);
    EXPECT_TRUE(CTimeT(-1) < CTimeT(0));
    EXPECT_TRUE(t <= 12);
    EXPECT_TRUE(t > CTimeT(11));
    EXPECT_TRUE(t >= 12);
    t = int64_t{4};
    EXPECT_EQ(t.value(), 4);
    EXPECT_EQ(CTimeT::infinite(), -1);

    // Each clock reading must be no earlier than the one before, so the checks need no tolerance
    // but assume the clock is not set back meanwhile.
    int64_t before = std::time(nullptr);
    CTimeT now = CTimeT::now();
    t.setNow();
    EXPECT_GE(now.value(), before);
    EXPECT_GE(t.value(), now.value());
    EXPECT_LE(t.value(), static_cast<int64_t>(std::time(nullptr)));
}

TEST(CTimeT, DateFieldsAndStringMaps) {
    hlx::CStringMap fields;
    // The leftover key shows that dateFieldsUTC() clears the map before it writes its five fields.
    fields.set("stale", "x");
    CTimeT(0).dateFieldsUTC(fields);
    EXPECT_EQ(fields.string(), "date=01\nday=Thu\nmonth=Jan\ntime=00:00:00\nyear=1970\n");
    EXPECT_EQ(fields.get(CTimeT::dayKey()), "Thu");
    EXPECT_EQ(fields.get(CTimeT::monthKey()), "Jan");
    EXPECT_EQ(fields.get(CTimeT::dateKey()), "01");
    EXPECT_EQ(fields.get(CTimeT::timeKey()), "00:00:00");
    EXPECT_EQ(fields.get(CTimeT::yearKey()), "1970");
    {
        CZone zone("Australia/Lord_Howe");
        CTimeT(kJan2000).dateFieldsLocal(fields);
        // Lord Howe is eleven hours ahead of UTC in January, its summer.
        EXPECT_EQ(fields.get("time"), "11:00:00");
        EXPECT_EQ(fields.size(), 5u);
    }
    EXPECT_THROW(CTimeT(-1).dateFieldsUTC(fields), CException);

    hlx::CStringMap map;
    map.set("start", CTimeT(kJan2000));
    // A time is stored as its plain count of seconds, not as a date text, so it reads back the
    // same in any zone.
    EXPECT_EQ(map.get("start"), "946684800");
    EXPECT_EQ(map.getTime("start", CTimeT(5)).value(), kJan2000);
    EXPECT_EQ(map.getTime("missing", CTimeT(5)).value(), 5);
    map.set("bad", "soon");
    // The default stands in for a missing key only; text that is no number throws.
    EXPECT_THROW(map.getTime("bad", CTimeT(5)), CException);
}
