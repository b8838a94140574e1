#pragma once

#include <string>
#include <vector>

#include "records/problem_bank.h"

namespace tolvane {

// Writes problems as the bank file at path, all or nothing: the records go to a new
// file beside it, which then takes the place of path, so a failure never leaves a
// partly written bank. Failures raise RunTimeError.
void writeBankFile(const std::vector<Problem>& problems, const std::string& path);

}  // namespace tolvane
