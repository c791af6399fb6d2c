#include "ExpEvalTestSupport.h"
#include "test_support/hlx_test.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace exptest;

namespace {

// Monday, 14 December 2026, 08:05:09 in Central European Time (07:05:09 UTC).
constexpr int64_t kDecember = 1797231909;
// Sunday, 9 August 2026, 08:05:09 in Central European Summer Time.
constexpr int64_t kAugust = 1786255509;

// Local time is Central European Time, daylight saving time included, for the test's length.
class TimeFunctions : public testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        if (m_hadZone)
            m_zone = zone;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    void TearDown() override {
        if (m_hadZone)
            ::setenv("TZ", m_zone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // An evaluator whose clock stands at the time.
    static std::string at(int64_t time, const std::string& text) {
        CExpEval evaluator(nullptr);
        evaluator.setTimeSource([time] { return time; });
        return outcome(evaluator, text);
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

} // namespace

TEST_F(TimeFunctions, ClockFamily) {
    const struct {
        int64_t time;
        const char* text;
        std::string outcome;
    } cases[] = {
        {kDecember, "$DATE()", "str:12-14-26"},
        {kDecember, "$DATE(integer)", "int:20261214"},
        {kDecember, "$DATE(INTEGER)", "int:20261214"},
        {kDecember, "$DATE(String)", "str:12-14-26"},
        {kDecember, "$DATE('%d/%m/%Y')", "str:14-12-2026"},
        {kDecember, "$DATE(\"\")", "str:"},
        {kDecember, "$DATE(integer, x)", failed("DATE", "Too many arguments.")},
        {kDecember, "$TIME()", "str:08:05:09"},
        {kDecember, "$TIME(INTEGER)", "int:805"},
        {kDecember, "$TIME('%H')", "str:08"},
        {kDecember, "$TIME('%H/%M')", "str:08/05"},
        {kDecember, "$TIME(1, 2)", failed("TIME", "Too many arguments.")},
        {kDecember, "$DAY()", "str:Monday"},
        {kDecember, "$DAY(integer)", "int:14"},
        {kDecember, "$DAY(1, 2)", failed("DAY", "Too many arguments.")},
        {kDecember, "$MONTH()", "str:December"},
        {kDecember, "$MONTH(integer)", "int:12"},
        {kDecember, "$MONTH(1, 2)", failed("MONTH", "Too many arguments.")},
        {kDecember, "$YEAR()", "str:2026"},
        {kDecember, "$YEAR(integer)", "int:2026"},
        {kDecember, "$YEAR(1, 2)", failed("YEAR", "Too many arguments.")},
        {kAugust, "$DAY(integer)", "int:9"},
        {kAugust, "$MONTH(integer)", "int:8"},
        {kAugust, "$MONTH()", "str:August"},
        {kAugust, "$DAY()", "str:Sunday"},
        {kAugust, "$TIME()", "str:08:05:09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.time, c.text), c.outcome) << c.text;
}

TEST_F(TimeFunctions, FormattingAndTheClock) {
    const std::string invalid = "! Cannot format time string. (Invalid time.)";
    const struct {
        std::string text;
        std::string outcome;
    } cases[] = {
        {"$TIME.UTC()", "time:Mon Dec 14 07:05:09 2026"},
        {"$TIME.UTC(1)", failed("TIME.UTC", "Too many arguments.")},
        {"$TIME.FORMAT.UTC(0, '%Y-%m-%d %H:%M:%S')", "str:1970-01-01 00:00:00"},
        {"$TIME.FORMAT.LOCAL(0, '%Y-%m-%d %H:%M:%S')", "str:1970-01-01 01:00:00"},
        {"$TIME.FORMAT.LOCAL($TIME.UTC(), '%H:%M %Z')", "str:08:05 CET"},
        {"$TIME.FORMAT.UTC(32535215999, '%Y')", "str:3000"},
        {"$TIME.FORMAT.UTC(-1, '%Y')", invalid},
        {"$TIME.FORMAT.LOCAL(-1, '%Y')", invalid},
        {"$TIME.FORMAT.UTC(32535216000, '%Y')", invalid},
        {"$TIME.FORMAT.UTC(0, \"\")", "str:"},
        {"$TIME.FORMAT.UTC(0, ' %Y ')", "str:1970"},
        {"$TIME.FORMAT.UTC(0, '" + std::string(300, 'x') + "')", "str:"},
        {"$TIME.FORMAT.UTC(true, '%Y')", "! Cannot convert from type 'boolean' to 'time'. (Invalid conversion.)"},
        {"$TIME.FORMAT.UTC()", failed("TIME.FORMAT.UTC", "Not enough arguments.")},
        {"$TIME.FORMAT.UTC(0)", failed("TIME.FORMAT.UTC", "Not enough arguments.")},
        {"$TIME.FORMAT.UTC(0, '%Y', 1)", failed("TIME.FORMAT.UTC", "Too many arguments.")},
        {"$TIME.FORMAT.LOCAL(0)", failed("TIME.FORMAT.LOCAL", "Not enough arguments.")},
        {"$TIME.FORMAT.LOCAL(0, '%Y', 1)", failed("TIME.FORMAT.LOCAL", "Too many arguments.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(kDecember, c.text), c.outcome) << c.text;

    CExpEval evaluator(nullptr);
    CMultiVariant result;
    CMultiVariant arguments;
    arguments.push_back(str("%Y"));
    arguments.push_back(CVariant(int64_t{-1}));
    const auto e = hlx::test::caught([&] { CExpEval::callback(&evaluator, result, "TIME.FORMAT.UTC", arguments); });
    EXPECT_EQ(e.where(), "CTimeT::_formattedTime");
    EXPECT_EQ(e.module(), "standard");
}

// Without a time source the system clock counts.
TEST_F(TimeFunctions, SystemClock) {
    CExpEval evaluator(nullptr);
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    CExpression expression(&evaluator, "[$TIME.UTC()]");
    const int64_t now = (*expression).back().time().value();
    EXPECT_GE(now, before);
    EXPECT_LE(now, static_cast<int64_t>(std::time(nullptr)));
}
