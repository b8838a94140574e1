#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "class/class_records.h"
#include "class/class_report.h"
#include "records/player_roster.h"

namespace tolvane {

// The report on a roster of exactly these bytes, with no bank or table beside it:
// the bytes become the roster of `scratch`, an empty directory that is kept for the
// next call. For feeding the report arbitrary rosters.
inline std::string reportOnRoster(std::string_view rosterBytes, ReportFormat format,
                                  const std::filesystem::path& scratch)
{
    {
        std::ofstream out(scratch / PlayerRoster::FileName, std::ios::binary | std::ios::trunc);
        out.write(rosterBytes.data(), std::streamsize(rosterBytes.size()));
    }
    return classReport(loadClass(scratch), format, scratch);
}

}  // namespace tolvane
