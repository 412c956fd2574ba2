/*
 * Turns calendar fields into one count of days or seconds and back, and reads and writes them as
 * text. EkDateTime joins the two halves: ToSeconds adds the time of day to EkDate::ToDays, and
 * FromSeconds splits the count before EkDate::FromDays finds the year, then month and day. Both
 * directions share one table of month offsets, its row chosen by leap year. Parsing goes through
 * EkScanner with two replaceable formats, while the output formats are literals in the methods.
 */
#include "core/ek_datetime.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "os/ek_os.h"

const char* EkDateParseFormat = "{0:04}-{1:02}-{2:02}";
const char* EkTimeParseFormat = "{0:02}:{1:02}:{2:02}.{3}";

namespace {

constexpr int64_t kSecondsPerDay = 86400;

const int32_t kDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// Floor division and its non-negative remainder.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// Leap days count from year 1 on only, in step with IsLeapYear: year 5 gives 4 * 365 + 1 = 1461,
// year 0 gives -365.
int64_t DaysBefore(int64_t year) {
  int64_t y = year - 1;
  if (y < 0) return y * 365;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

}  // namespace

// ---------------------------------------------------------------- EkDate

bool EkDate::IsLeapYear(int32_t year) { return year >= 1 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int64_t EkDate::DaysBeforeYear(int32_t year) { return DaysBefore(year); }

int32_t EkDate::DayOfYear() const {
  int32_t m = month;
  // The clamp keeps the table index in range; day is not clamped, so day 0 counts as the day
  // before the first of the month.
  if (m > 12) m = 12;
  if (m < 1) m = 1;
  return day + kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][m - 1] - 1;
}

void EkDate::SetDayOfYear(int32_t d) {
  const int32_t* before = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
  // No month is longer than 31 days, so this first guess is never past the right month and the
  // loop only has to step forward. Day 59 starts at month 2 and becomes 1 March in a common year,
  // 29 February in a leap year.
  int32_t m = d / 31 + 1;
  if (m < 1) m = 1;
  if (m > 12) m = 12;
  while (m < 12 && d >= before[m]) ++m;
  month = static_cast<int8_t>(m);
  day = static_cast<int8_t>(d - before[m - 1] + 1);
}

int64_t EkDate::ToDays() const { return DaysBeforeYear(year) + DayOfYear(); }

void EkDate::FromDays(int64_t days) {
  // A 400-year cycle has 146097 days; the estimate is at most one year off.
  int64_t y = FloorDiv(days * 400, 146097) + 1;
  while (DaysBefore(y) > days) --y;
  while (DaysBefore(y + 1) <= days) ++y;
  // The year must be stored before SetDayOfYear runs, because that picks its table row by it.
  year = static_cast<int16_t>(y);
  SetDayOfYear(static_cast<int32_t>(days - DaysBefore(y)));
}

EkString EkDate::ToText() const { return EkFormat("{0:04}-{1:02}-{2:02}", year, month, day); }

EkString EkDate::ToDottedText() const { return EkFormat("{2}.{1}.{0}", year, month, day); }

EkDate EkDate::Parse(const EkString& text) {
  EkDate d;
  EkScanner(EkDateParseFormat, text).Read(d.year).Read(d.month).Read(d.day);
  return d;
}

// ---------------------------------------------------------------- EkTime

EkString EkTime::ToText(int32_t hour, int32_t minute, int32_t second) {
  return EkFormat("{0}:{1;02}:{2;02}", hour, minute, second);
}

EkTime EkTime::Parse(const EkString& text) {
  EkTime t;
  EkScanner(EkTimeParseFormat, text).Read(t.hour).Read(t.minute).Read(t.second).Read(t.fraction);
  return t;
}

// ---------------------------------------------------------------- EkDateTime

int64_t EkDateTime::ToSeconds() const {
  return date.ToDays() * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
}

// The 16-bit year keeps the product within 64 bits: year 32767 is about 1.03e18 microseconds.
int64_t EkDateTime::ToMicroseconds() const { return ToSeconds() * 1000000 + time.fraction; }

void EkDateTime::FromSeconds(int64_t seconds) {
  // Floor division keeps r in 0..86399 for negative counts too: -1 gives day -1 and r 86399, which
  // is 23:59:59 on 31 December of year 0.
  int64_t days = FloorDiv(seconds, kSecondsPerDay);
  int64_t r = seconds - days * kSecondsPerDay;
  time.second = static_cast<int8_t>(r % 60);
  time.minute = static_cast<int8_t>((r / 60) % 60);
  time.hour = static_cast<int8_t>(r / 3600);
  time.fraction = 0;
  date.FromDays(days);
}

EkString EkDateTime::TimeToText(bool withFraction) const {
  if (withFraction) return EkFormat("{0:02}:{1:02}:{2:02}.{3:06}", time.hour, time.minute, time.second, time.fraction);
  return EkFormat("{0:02}:{1:02}:{2:02}", time.hour, time.minute, time.second);
}

EkString EkDateTime::ToText() const {
  EkString text = date.ToText();
  text.Append(u' ');
  text.Append(TimeToText(false));
  return text;
}

EkString EkDateTime::ToDisplayText() const {
  EkString text = date.ToDottedText();
  text.Append(u' ');
  text.Append(time.ToShortText());
  return text;
}

EkDateTime EkDateTime::Parse(const EkString& text) {
  int32_t begin = 0;
  int32_t end = text.Length();
  while (begin < end && text[begin] <= 32) ++begin;
  while (end > begin && text[end - 1] <= 32) --end;
  EkString trimmed = text.Mid(begin, end - begin);
  // The first blank splits the text, so trimming has to come before; a leading blank would leave
  // the date part empty. "2011-12-22 09:05:03" splits at 10 into parts of 10 and 8 characters.
  int32_t blank = trimmed.IndexOf(u' ');
  if (blank < 0) throw EkException("Invalid datetime format.");
  EkDateTime value;
  value.date = EkDate::Parse(trimmed.Mid(0, blank));
  value.time = EkTime::Parse(trimmed.Mid(blank + 1, trimmed.Length() - blank - 1));
  return value;
}

namespace {
EkDateTime FromCalendar(const ekos::CalendarTime& t) {
  EkDateTime value;
  value.date.year = static_cast<int16_t>(t.year);
  value.date.month = static_cast<int8_t>(t.month);
  value.date.day = static_cast<int8_t>(t.day);
  value.time.hour = static_cast<int8_t>(t.hour);
  value.time.minute = static_cast<int8_t>(t.minute);
  value.time.second = static_cast<int8_t>(t.second);
  value.time.fraction = t.milliseconds * 1000;
  return value;
}
}  // namespace

EkDateTime GetLocalDateTime() { return FromCalendar(ekos::LocalTime()); }
EkDateTime GetSystemDateTime() { return FromCalendar(ekos::SystemTime()); }

// ---------------------------------------------------------------- EkTimeSpan

EkString EkTimeSpan::ToText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  int64_t days = seconds / kSecondsPerDay;
  int64_t r = seconds - days * kSecondsPerDay;
  int64_t hours = r / 3600;
  // The pattern is translated before the numbers go in, so the text looked up does not depend on
  // them. Smaller units are cut off, not rounded: 172799 seconds give "1 days, 23 hours".
  if (days > 0) return EkFormatter(EkTranslate("{0} days, {1} hours")).Argument(days).Argument(hours).Result();
  int64_t minutes = (r - hours * 3600) / 60;
  if (hours > 0) return EkFormatter(EkTranslate("{0} hours, {1} min")).Argument(hours).Argument(minutes).Result();
  return EkFormatter(EkTranslate("{0} min, {1} sec")).Argument(minutes).Argument(r - minutes * 60).Result();
}
