#pragma once

#include <string>
#include <vector>

#include "sources/bank_image.h"

namespace tolvane {

// Something in a bank that a player could never see as meant, or never type.
struct Mark {
    int field = 0;   // 1-21 a screen line, 22 the answer, 0 the problem as a whole
    int column = 0;  // from 1; 0 for the field as a whole
    std::string message;
};

// The marks of problem number (from 1) of a bank.
std::vector<Mark> marksOf(const BankRecord& record, int number);

// What is wrong with a bank as a whole: no problem, too many, an incomplete record.
std::vector<std::string> bankMarks(const BankImage& image);

// A problem as its 21 lines and its answer, with each mark under what it marks.
std::string showRecord(const BankRecord& record, int number, int count, const std::vector<Mark>& marks);

}  // namespace tolvane
