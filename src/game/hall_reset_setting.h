#pragma once

#include "records/class_settings.h"
#include "records/record_directory.h"

namespace tolvane {

// Whether a child may reset a Hall of Fame here: as the class's settings file says,
// read each time it is asked, so a teacher's change counts in games already running;
// without one that is used, as the game was started.
class HallResetSetting {
public:
    HallResetSetting(const RecordDirectory& directory, bool whenUnset) : directory_(directory), whenUnset_(whenUnset) {}

    bool allowed() const { return ClassSettings::read(directory_.fd()).hallReset().value_or(whenUnset_); }

private:
    const RecordDirectory& directory_;
    bool whenUnset_;
};

}  // namespace tolvane
