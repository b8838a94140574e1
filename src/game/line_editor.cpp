#include "game/line_editor.h"

#include "game/screen_writing.h"

namespace tolvane {

void LineEditor::draw(TextScreen& screen) const
{
    writeAt(screen, row_, column_, 1, 7, text_);
    screen.setColours(7, 1);
    screen.write(" ");
}

EditOutcome LineEditor::applyKey(const KeyPress& key)
{
    // An empty poll is no key at all.
    if (key.empty())
        return EditOutcome::Ignored;
    const auto first = key.firstCode();
    const auto last = key.lastCode();
    if (last == 8) {
        if (text_.size() > 1)
            text_.pop_back();
        else
            text_ = " ";
        return EditOutcome::Edited;
    }
    if (last == 13)
        return EditOutcome::Submitted;
    if (first != last)
        return EditOutcome::Ignored;
    if (first == 27)
        return EditOutcome::Escape;
    // A code that the screen acts on would move, clear or beep wherever the text is
    // drawn again (a name in the Hall of Fame, for every player), so it is not typed.
    if (TextScreen::actsOn(first))
        return EditOutcome::Ignored;
    text_ += key.text();
    if (text_.size() > 1 && text_.front() == ' ')
        text_.erase(0, 1);
    return EditOutcome::Edited;
}

}  // namespace tolvane
