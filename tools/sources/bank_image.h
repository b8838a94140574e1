#pragma once

#include <string>
#include <vector>

#include "records/problem_bank.h"
#include "records/record_directory.h"

namespace tolvane {

// One record of a bank as the game reads it, with the answer field as stored.
struct BankRecord {
    Problem problem;
    std::string answerField;  // all 20 bytes
};

// The whole of a bank file, or its first records.
struct BankImage {
    std::vector<BankRecord> records;  // the whole records read, problem 1 first
    float count = 0;                  // the game's count, which keeps a fraction
    long long size = 0;               // bytes
    int leftover = 0;                 // bytes of an incomplete last record
};

// Reads an existing bank file through ProblemBank, only reading it. A missing file is a
// std::system_error (it is never created); record failures raise RunTimeError. The
// name is looked up in `directory` when one is given.
// At most `most` records are read, so a file of any size takes little memory.
BankImage readBankFile(const std::string& name, const RecordDirectory* directory = nullptr,
                       long long most = -1);
// The whole records of the file, read or not.
long long wholeRecords(const BankImage& image);

// Whether the bank writer stores a built problem as exactly this record's bytes.
bool storedAs(const Problem& built, const BankRecord& stored);

}  // namespace tolvane
