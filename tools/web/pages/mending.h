#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "class/class_changes.h"
#include "web/protocol/mend_form.h"

namespace tolvane {

// What the change does, in a few words, for the page and the server's log: a given name
// is shown with control characters as "?" and cut to a sensible length.
std::string mendSummary(const Mend& mend);

// What a change showed: made (or, for a preview, to be made) with the before and the
// after as the teacher's tool shows them, or refused with the reason.
struct MendResult {
    bool made = false;
    std::string text;
};

// Runs the change through the teacher's tool's own code and locks, or only previews it.
// A record file that cannot be read or written raises FileTrouble.
MendResult runMend(const std::filesystem::path& directory, const Mend& mend, Trial trial,
                   const LockWaiting& waiting = {});

}  // namespace tolvane
