#include "game/screen_header.h"

namespace tolvane {

ScreenHeader::ScreenHeader(const std::string& date)
    : row1_(std::string(30, ' ') + "TOLVANE"), row2_(std::string(35, ' ') + date)
{
}

void ScreenHeader::draw(TextScreen& screen) const
{
    screen.setColours(3, 1);
    screen.locate(1, 1);
    screen.write(row1_, Break::Yes);
    screen.setColours(2, 1);
    screen.locate(2, 1);
    screen.write(row2_, Break::Yes);
}

}  // namespace tolvane
