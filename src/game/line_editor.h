/*
 * Holds a text field's position and text; applyKey changes the text or reports the key's outcome,
 * and draw shows the result.
 */
#pragma once

#include <string>
#include <utility>

#include "console/keyboard.h"
#include "console/text_screen.h"

namespace tolvane {

enum class EditOutcome { Edited, Ignored, Submitted, Escape };

// The one-line text field for a name or an answer.
class LineEditor {
public:
    LineEditor(int row, int column) : row_(row), column_(column) {}

    // One blank is the empty field; the first typed code replaces it.
    void reset() { text_ = " "; }
    void draw(TextScreen& screen) const;
    EditOutcome applyKey(const KeyPress& key);
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

private:
    int row_;
    int column_;
    std::string text_ = " ";
};

}  // namespace tolvane
