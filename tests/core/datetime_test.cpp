/*
 * Checks the conversions between calendar values, running counts and texts. Days and seconds are
 * counted from 0001-01-01, which is 0, so the Unix epoch sits at day 719162, a number that several
 * tests share. Make builds expected values field by field, without using the conversions under
 * test, and the tests compare results against it. The last test holds the system clock between two
 * readings of the standard library's clocks.
 */
#include "core/ek_color.h"
#include "core/ek_datetime.h"
#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Nothing is range checked here, only narrowed to the field types, so a test can build month 0 or
// 13 on purpose. The fraction is in microseconds.
EkDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int fraction = 0) {
  EkDateTime v;
  v.date.year = static_cast<int16_t>(y);
  v.date.month = static_cast<int8_t>(mo);
  v.date.day = static_cast<int8_t>(d);
  v.time.hour = static_cast<int8_t>(h);
  v.time.minute = static_cast<int8_t>(mi);
  v.time.second = static_cast<int8_t>(s);
  v.time.fraction = fraction;
  return v;
}

TEST(EkDateTest, DayCountsMatchAnIndependentCalendarForEveryDay) {
  // The reference is the standard library's civil calendar, shifted so that
  // 0001-01-01 is day 0.
  using namespace std::chrono;
  const int64_t shift = -sys_days{year{1} / January / 1}.time_since_epoch().count();
  // The other tests use 719162 as a literal, so the loop stops here if the reference calendar
  // disagrees with it.
  ASSERT_EQ(shift, 719162);
  const int64_t last = sys_days{year{9999} / December / 31}.time_since_epoch().count() + shift;
  int failures = 0;
  // The range holds more than 3.6 million days; stopping after five failures keeps a broken
  // conversion from flooding the output.
  for (int64_t n = 0; n <= last && failures < 5; ++n) {
    year_month_day ref{sys_days{days{n - shift}}};
    EkDate d;
    d.FromDays(n);
    bool ok = d.year == static_cast<int>(ref.year()) &&
              d.month == static_cast<int>(static_cast<unsigned>(ref.month())) &&
              d.day == static_cast<int>(static_cast<unsigned>(ref.day()));
    // r comes from the reference and not from d, so an error in FromDays cannot be cancelled by a
    // matching one in ToDays.
    EkDate r;
    r.year = static_cast<int16_t>(static_cast<int>(ref.year()));
    r.month = static_cast<int8_t>(static_cast<unsigned>(ref.month()));
    r.day = static_cast<int8_t>(static_cast<unsigned>(ref.day()));
    if (!ok || r.ToDays() != n) {
      ++failures;
      ADD_FAILURE() << "day " << n << " gave " << d.ToText() << ", expected " << r.ToText() << " (ToDays " << r.ToDays()
                    << ")";
    }
  }
}

TEST(EkDateTest, CalendarFacts) {
  struct Case {
    int y, m, d;
    // The counts can be checked by hand: 1970 to 1980 is 3650 days plus the leap days of 1972 and
    // 1976, and 719162 + 3652 = 722814.
    int64_t days;
  } cases[] = {{1, 1, 1, 0}, {1970, 1, 1, 719162}, {1980, 1, 1, 722814}, {2000, 1, 1, 730119}};
  for (const Case& c : cases) {
    EXPECT_EQ(Make(c.y, c.m, c.d).date.ToDays(), c.days) << c.y;
    EkDate d;
    d.FromDays(c.days);
    EXPECT_EQ(d, Make(c.y, c.m, c.d).date);
  }
  EXPECT_TRUE(EkDate::IsLeapYear(2000));
  EXPECT_FALSE(EkDate::IsLeapYear(1900));
  // Year 0 divides by 400 but must still not count as a leap year.
  EXPECT_FALSE(EkDate::IsLeapYear(0));
  EkDate d;
  d.FromDays(Make(2000, 2, 28).date.ToDays() + 1);
  EXPECT_EQ(d.ToText(), "2000-02-29");
  d.FromDays(Make(1900, 2, 28).date.ToDays() + 1);
  EXPECT_EQ(d.ToText(), "1900-03-01");

  // The result is zero-based: 31 + 29 = 60 days come before 1 March in a leap year, 59 in others.
  EXPECT_EQ(Make(2000, 3, 1).date.DayOfYear(), 60);
  EXPECT_EQ(Make(2001, 3, 1).date.DayOfYear(), 59);
  // Months outside 1 to 12 do not fail: 13 gives the same result as 12, and 0 with day 1 gives 0,
  // as 1 January would.
  EXPECT_EQ(Make(2001, 13, 1).date.DayOfYear(), Make(2001, 12, 1).date.DayOfYear());
  EXPECT_EQ(Make(2001, 0, 1).date.DayOfYear(), 0);
}

TEST(EkDateTimeTest, SecondCounts) {
  EXPECT_EQ(Make(1, 1, 1).ToSeconds(), 0);
  EXPECT_EQ(Make(1980, 1, 1).ToSeconds(), 62451129600LL);
  // One second and 250 microseconds past the count above: 62451129601 * 1000000 + 250.
  EXPECT_EQ(Make(1980, 1, 1, 0, 0, 1, 250).ToMicroseconds(), 62451129601000250LL);
  EXPECT_EQ(EkDateTime(62451129600LL), Make(1980, 1, 1));
  EkDateTime v = Make(2011, 3, 5, 7, 8, 9, 123);
  // A count of seconds has no room for the fraction, so the 123 microseconds are lost on the way
  // back.
  EkDateTime back(v.ToSeconds());
  EXPECT_EQ(back, Make(2011, 3, 5, 7, 8, 9));
  EXPECT_EQ(EkDateTime(Make(9999, 12, 31, 23, 59, 59).ToSeconds()), Make(9999, 12, 31, 23, 59, 59));
  // The Unix epoch is a plain offset from the count.
  EXPECT_EQ(Make(1970, 1, 1).ToSeconds(), 719162LL * 86400);
}

TEST(EkDateTimeTest, Texts) {
  EkDateTime v = Make(2011, 3, 5, 7, 8, 9);
  EXPECT_EQ(v.ToText(), "2011-03-05 07:08:09");
  EXPECT_EQ(Make(999, 1, 2).ToText(), "0999-01-02 00:00:00");
  EXPECT_EQ(Make(2011, 12, 22, 9, 5, 3, 250000).TimeToText(true), "09:05:03.250000");
  EXPECT_EQ(Make(2011, 12, 22, 9, 5, 3, 5).TimeToText(true), "09:05:03.000005");
  EXPECT_EQ(Make(2011, 12, 22, 9, 5, 3, 999999).TimeToText(true), "09:05:03.999999");
  // The display forms pad minutes and seconds but not day, month or hour, unlike ToText.
  EXPECT_EQ(Make(2024, 3, 7, 9, 5, 7).ToDisplayText(), "7.3.2024 9:05:07");
  EXPECT_EQ(Make(2024, 3, 7).date.ToDottedText(), "7.3.2024");
  EXPECT_EQ(EkTime::ToText(9, 5, 7), "9:05:07");
  // The middle values 128 and 0 print as 80 and 00, the reverse of their order in the braces, with
  // the two 255s at the ends.
  EXPECT_EQ(EkColor::ToHexText(EkColor{0, 128, 255, 255}), "FF8000FF");
}

TEST(EkDateTimeTest, Parse) {
  EXPECT_EQ(EkDateTime::Parse("2011-03-05 07:08:09"), Make(2011, 3, 5, 7, 8, 9));
  EXPECT_EQ(EkDateTime::Parse(" \t2011-03-05 07:08:09\r\n"), Make(2011, 3, 5, 7, 8, 9));
  EXPECT_EQ(EkDateTime::Parse("2011-12-22 09:05:03.250000"), Make(2011, 12, 22, 9, 5, 3, 250000));
  // Both the six-digit fraction and the short form stored before it mean microseconds.
  EXPECT_EQ(EkDateTime::Parse("2011-12-22 09:05:03.5"), Make(2011, 12, 22, 9, 5, 3, 5));
  EXPECT_EQ(EkDateTime::Parse("2011-12-22 09:05:03.000005"), Make(2011, 12, 22, 9, 5, 3, 5));
  // A missing day becomes 1, and missing minutes and seconds become 0.
  EXPECT_EQ(EkDateTime::Parse("2024-03 12"), Make(2024, 3, 1, 12));
  EkDateTime v = Make(999, 1, 2, 3, 4, 5, 6);
  // ToText leaves the fraction out, so the 6 is lost; only TimeToText(true) carries it through the
  // round trip below.
  EXPECT_EQ(EkDateTime::Parse(v.ToText()), Make(999, 1, 2, 3, 4, 5));
  EXPECT_EQ(EkDateTime::Parse(v.date.ToText() + " " + v.TimeToText(true)), v);

  EXPECT_EQ(EkDate::Parse("2024-03-07"), Make(2024, 3, 7).date);
  EXPECT_EQ(EkDate::Parse("2024-03"), Make(2024, 3, 1).date);
  EkTime t = EkTime::Parse("12:30:45");
  EXPECT_EQ(t, (EkTime{12, 30, 45, 0}));

  // A date with no time part is an error here, although EkDate::Parse accepts it; blanks around it
  // do not change that.
  for (const char* bad : {"2011-03-05", "  2011-03-05\n", ""}) {
    try {
      EkDateTime::Parse(bad);
      ADD_FAILURE() << "no exception for '" << bad << "'";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), "Invalid datetime format.");
    }
  }
}

// Smaller units are cut off, not rounded: 90061 is 1 day, 1 hour, 1 minute and 1 second, and the
// last two vanish. Minutes and seconds are the smallest pair, even for 0, and negative spans read
// as 0.
TEST(EkTimeSpanTest, TwoLargestUnits) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{90061, "1 days, 1 hours"}, {86400, "1 days, 0 hours"}, {3661, "1 hours, 1 min"}, {59, "0 min, 59 sec"},
               {0, "0 min, 0 sec"},        {3599, "59 min, 59 sec"},   {-5, "0 min, 0 sec"}};
  for (const Case& c : cases) EXPECT_EQ(EkTimeSpan::ToText(c.seconds), c.text) << c.seconds;
}

TEST(EkDateTimeTest, ClocksAgreeWithTheCLibrary) {
  // UTC from the C library, read around the call so that a second boundary
  // between the readings cannot fail the test. The call reads the precise
  // clock; time() reads the coarse one, which lags it by up to a tick.
  constexpr int64_t kEpoch = 719162LL * 86400;
  auto precise = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  int64_t coarseBefore = static_cast<int64_t>(std::time(nullptr)) + kEpoch;
  int64_t before = precise() + kEpoch;
  EkDateTime utc = GetSystemDateTime();
  int64_t after = precise() + kEpoch;
  int64_t coarseAfter = static_cast<int64_t>(std::time(nullptr)) + kEpoch;
  EXPECT_GE(utc.ToSeconds(), before);
  EXPECT_LE(utc.ToSeconds(), after);
  EXPECT_GE(utc.ToSeconds(), coarseBefore);
  // The coarse clock may still show the previous second after the call, hence the one second of
  // slack on this side only.
  EXPECT_LE(utc.ToSeconds(), coarseAfter + 1);
  EXPECT_GE(utc.time.fraction, 0);
  EXPECT_LT(utc.time.fraction, 1000000);
  // The fraction counts microseconds but moves in whole milliseconds.
  EXPECT_EQ(utc.time.fraction % 1000, 0);

  EkDateTime local = GetLocalDateTime();
  // Time zones lie within a day of UTC.
  EXPECT_LT(std::llabs(local.ToSeconds() - utc.ToSeconds()), 86400 + 60);
}

}  // namespace
