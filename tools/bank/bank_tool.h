#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/owner_switch.h"

namespace tolvane {

// Exit statuses of tolvane-bank.
enum class BankToolStatus : int {
    Ok = 0,
    Faults = 1,  // the source or bank has faults
    Usage = 2,   // a wrong command line, or a file that cannot be read or written
};

// The commands of tolvane-bank: args are the arguments after the program name.
// Results go to out, messages to err. build, run by root, works as the owner of the
// bank's directory through workAsOwner; without it, as it is.
BankToolStatus runBankTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                           const OwnerSwitching& workAsOwner = {});

}  // namespace tolvane
