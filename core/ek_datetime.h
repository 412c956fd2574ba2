// Calendar dates and times of day in the proleptic Gregorian calendar, counted
// in days and seconds from 0001-01-01 00:00:00 (day 0, second 0), their fixed
// sortable texts ("2011-12-22 09:05:03") and the display texts.
#pragma once

#include "core/ek_string.h"

#include <cstdint>

// The scanner formats of EkDate::Parse and EkTime::Parse.
extern const char* EkDateParseFormat;  // "{0:04}-{1:02}-{2:02}"
extern const char* EkTimeParseFormat;  // "{0:02}:{1:02}:{2:02}.{3}"

struct EkDate {
  int16_t year = 1980;
  int8_t month = 1;
  int8_t day = 1;

  // At least 1, divisible by 4, and not by 100 unless by 400.
  static bool IsLeapYear(int32_t year);
  // The day count of 1 January of a year; years below 1 count as common years.
  static int64_t DaysBeforeYear(int32_t year);

  // Zero-based day of the year; months above 12 count as 12, below 1 as 1.
  int32_t DayOfYear() const;
  // Month and day from a zero-based day of the record's year.
  void SetDayOfYear(int32_t dayOfYear);
  // Days since 0001-01-01, and back.
  int64_t ToDays() const;
  void FromDays(int64_t days);

  // "2011-12-22".
  EkString ToText() const;
  // "22.12.2011", without leading zeros.
  EkString ToDottedText() const;
  // Reads year, month and day by EkDateParseFormat; fields the text does not
  // supply keep 1980, 1, 1.
  static EkDate Parse(const EkString& text);

  bool operator==(const EkDate&) const = default;
};

struct EkTime {
  int8_t hour = 0;
  int8_t minute = 0;
  int8_t second = 0;
  int32_t fraction = 0;  // microseconds within the second

  // "9:05:07": the hour unpadded, minute and second with two digits.
  static EkString ToText(int32_t hour, int32_t minute, int32_t second);
  EkString ToShortText() const { return ToText(hour, minute, second); }
  // Reads hour, minute, second and fraction by EkTimeParseFormat; fields the
  // text does not supply stay 0.
  static EkTime Parse(const EkString& text);

  bool operator==(const EkTime&) const = default;
};

struct EkDateTime {
  EkTime time;
  EkDate date;

  EkDateTime() = default;
  // From seconds since 0001-01-01 00:00:00 (see FromSeconds).
  explicit EkDateTime(int64_t seconds) { FromSeconds(seconds); }

  int64_t ToSeconds() const;
  int64_t ToMicroseconds() const;
  // Date and time from seconds; the fraction becomes 0. Negative counts go
  // back from 0001-01-01 with a time of day in 0-23:59:59.
  void FromSeconds(int64_t seconds);

  // "09:05:03", or with the fraction as six digits of microseconds "09:05:03.000005".
  EkString TimeToText(bool withFraction = false) const;
  // "2011-12-22 09:05:03".
  EkString ToText() const;
  // The dotted date, a blank and the short time: "22.12.2011 9:05:03".
  EkString ToDisplayText() const;
  static EkString FormatDisplay(const EkDateTime& value) { return value.ToDisplayText(); }
  // The inverse of ToText; surrounding white space is ignored. A text without a
  // blank throws EkException "Invalid datetime format.". No range check.
  static EkDateTime Parse(const EkString& text);

  bool operator==(const EkDateTime&) const = default;
};

// The clocks, in local time and in UTC; the fraction has millisecond steps.
EkDateTime GetLocalDateTime();
EkDateTime GetSystemDateTime();

struct EkTimeSpan {
  // A duration for people in its two largest units: "1 days, 1 hours",
  // "1 hours, 1 min", "0 min, 59 sec". Negative durations read as 0.
  static EkString ToText(int64_t seconds);
};
