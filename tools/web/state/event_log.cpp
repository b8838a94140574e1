#include "web/state/event_log.h"

namespace tolvane {

void EventLog::write(std::string_view className, std::string_view address, std::string_view what) const
{
    out_ << "tolvane-web: ";
    if (!className.empty()) out_ << "class " << className << ": ";
    out_ << address << ": " << what << std::endl;
}

}  // namespace tolvane
