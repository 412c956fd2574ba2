// Wall-clock calendar time from the C library.
#include "os/ek_os.h"

#include <ctime>

namespace ekos {
namespace {

CalendarTime Broken(bool local) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  tm parts{};
  if (local)
    localtime_r(&seconds, &parts);
  else
    gmtime_r(&seconds, &parts);
  CalendarTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.dayOfWeek = parts.tm_wday;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as :59
  t.milliseconds = static_cast<int32_t>(ts.tv_nsec / 1000000);
  return t;
}

}  // namespace

CalendarTime LocalTime() { return Broken(true); }
CalendarTime SystemTime() { return Broken(false); }

}  // namespace ekos
