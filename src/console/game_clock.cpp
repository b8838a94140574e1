/*
 * Turns a local time reading into date text, rounded time text or seconds since midnight. Each
 * GameClock member takes its own now() reading, so a date and a time asked for separately can
 * straddle midnight.
 */
#include "console/game_clock.h"

#include <cstdio>
#include <ctime>

namespace tolvane {

std::string dateText(const LocalTime& t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
    return text;
}

std::string timeText(const LocalTime& t)
{
    // At 23:59:59.50 the total reaches 86400 and the modulo below wraps it to 00:00:00, while
    // dateText still gives the old day.
    int total = (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
    total %= 24 * 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
    return text;
}

float secondsSinceMidnight(const LocalTime& t)
{
    const long hundredths = (((t.hour * 60L + t.minute) * 60L + t.second) * 100L + t.hundredths);
    return float(double(hundredths) / 100.0);
}

std::string GameClock::dateText() const { return tolvane::dateText(now()); }
std::string GameClock::timeText() const { return tolvane::timeText(now()); }
float GameClock::secondsSinceMidnight() const { return tolvane::secondsSinceMidnight(now()); }

LocalTime SystemClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    // tm counts years from 1900 and months from 0; nanoseconds are truncated to hundredths.
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec, int(ts.tv_nsec / 10'000'000)};
}

}  // namespace tolvane
