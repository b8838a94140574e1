#pragma once

// The text a game shows, without its escape sequences, for finding what it says: for
// the programs that read the game's output as a browser's page does.

#include <string>
#include <string_view>

namespace tolvane::testing {

class ShownText {
public:
    void add(std::string_view bytes)
    {
        for (char c : bytes) {
            if (escape_) {
                // ESC [ ... final byte, ESC ( B and the like: two or more bytes.
                if (escapeLength_++ == 0) {
                    csi_ = c == '[';
                    if (!csi_ && c != '(' && c != ')') escape_ = false;
                } else if (!csi_ || (c >= 0x40 && c <= 0x7e)) {
                    escape_ = false;
                }
                continue;
            }
            if (c == 0x1b) {
                escape_ = true;
                escapeLength_ = 0;
                continue;
            }
            text_.push_back(c);
        }
        if (text_.size() > 8192) text_.erase(0, text_.size() - 4096);
    }
    bool shows(std::string_view what) const { return text_.find(what) != std::string::npos; }
    void forget() { text_.clear(); }

private:
    std::string text_;
    bool escape_ = false;
    bool csi_ = false;
    int escapeLength_ = 0;
};

}  // namespace tolvane::testing
