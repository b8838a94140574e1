#pragma once

#include "console/console.h"

namespace tolvane {

// The title box shown once at start; returns after a key with the screen cleared.
class TitleScreen {
public:
    explicit TitleScreen(Console& console) : console_(console) {}
    void run();

private:
    Console& console_;
};

}  // namespace tolvane
