/*
 * Runs the bank tool on the command-line arguments and turns a standard exception that escapes it
 * into a message and exit status 2.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "bank/bank_tool.h"
#include "common/owner_switch.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return int(tolvane::runBankTool(args, std::cout, std::cerr, tolvane::workAsOwnerOf));
    } catch (const std::exception& e) {
        std::cerr << "tolvane-bank: " << e.what() << '\n';
        return int(tolvane::BankToolStatus::Usage);
    }
}
