#pragma once

#include <string>

namespace tolvane {

// A reading of the local wall clock.
struct LocalTime {
    int year = 2000;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

// The local clock as the screens read it. Subclasses only say what time it is.
class GameClock {
public:
    virtual ~GameClock() = default;
    virtual LocalTime now() const = 0;

    std::string dateText() const;  // MM-DD-YYYY
    std::string timeText() const;  // HH:MM:SS, rounded to the nearest second
    float secondsSinceMidnight() const;
};

std::string dateText(const LocalTime& time);
std::string timeText(const LocalTime& time);
float secondsSinceMidnight(const LocalTime& time);

// The system's local time.
class SystemClock final : public GameClock {
public:
    LocalTime now() const override;
};

}  // namespace tolvane
