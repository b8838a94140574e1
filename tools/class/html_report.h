#pragma once

#include <filesystem>
#include <string>

#include "class/class_records.h"

namespace tolvane {

// The class report as one self-contained html page; it looks for each level's source
// beside its bank and then in shareDirectory.
std::string htmlReport(const ClassRecords& records, const std::filesystem::path& shareDirectory);

}  // namespace tolvane
