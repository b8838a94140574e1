/*
 * Pads the two header texts with leading blanks once, so that drawing only has to write finished
 * rows.
 */
#include "game/screen_header.h"

#include "game/screen_writing.h"

namespace tolvane {

ScreenHeader::ScreenHeader(const std::string& date)
    : row1_(std::string(30, ' ') + "TOLVANE"), row2_(std::string(35, ' ') + date)
{
}

void ScreenHeader::draw(TextScreen& screen) const
{
    writeAt(screen, 1, 1, 3, 1, row1_, Break::Yes);
    writeAt(screen, 2, 1, 2, 1, row2_, Break::Yes);
}

}  // namespace tolvane
