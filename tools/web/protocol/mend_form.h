#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// fields (record, name, level as "3-4" or "5-6", rank, setting as "on" or "off"). None
// when the change is unknown or a field it needs is missing; what the fields hold is
// checked by the change.
std::optional<Mend> mendOf(std::string_view formBody);

// The fields that ask for the same change again, for the form that confirms a preview.
std::vector<std::pair<std::string, std::string>> mendFields(const Mend& mend);

}  // namespace tolvane
