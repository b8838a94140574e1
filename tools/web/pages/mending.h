#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "class/class_changes.h"
#include "records/level.h"

namespace tolvane {

// A change the teacher asks for on the page: the same ones, checked and made by the
// same code, as the teacher's tool's rename, reset, retire, move, remove-entry,
// reset-hall and hall-reset.
struct Mend {
    enum class Kind { Rename, FreshStart, Retire, Move, RemoveEntry, ResetHall, HallSetting };
    Kind kind = Kind::FreshStart;
    std::string record;  // the roster record, as the form gives it
    std::string name;    // the new name (UTF-8), for a rename
    Level level = Level::all()[0];  // where a record moves to; the Hall of Fame's level
    std::string rank;    // the Hall of Fame entry to take out
    bool on = false;     // whether children may reset a Hall of Fame
};

// The change a form's fields ask for: `change` names it, and each kind takes its own
// fields (record, name, level as "3-4" or "5-6", rank, setting as "on" or "off"). None when the change is
// unknown or a field it needs is missing; what the fields hold is checked by the change.
std::optional<Mend> mendOf(std::string_view formBody);

// The fields that ask for the same change again, for the form that confirms a preview.
std::vector<std::pair<std::string, std::string>> mendFields(const Mend& mend);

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
