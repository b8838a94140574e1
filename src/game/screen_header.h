#pragma once

#include <string>

#include "console/text_screen.h"

namespace tolvane {

// The two header rows that every game screen starts with, made once at start.
class ScreenHeader {
public:
    explicit ScreenHeader(const std::string& date = "");

    const std::string& row1() const { return row1_; }
    const std::string& row2() const { return row2_; }
    void draw(TextScreen& screen) const;

private:
    std::string row1_;
    std::string row2_;
};

}  // namespace tolvane
