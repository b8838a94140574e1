#include "console/screen_text.h"

#include "console/code_page.h"

namespace tolvane {

std::string screenText(const TextScreen& screen)
{
    std::string text;
    for (int row = 1; row <= TextScreen::Rows; ++row) {
        std::string line = shownText(screen.rowCodes(row));
        // Only a shown blank writes a ' ': no glyph's UTF-8 holds that byte.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace tolvane
