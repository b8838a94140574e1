/*
 * Loads a problem bank into memory together with the facts needed to judge the file: its size, its
 * stored count and any bytes left after the last whole record. Problems are read through
 * ProblemBank, while the answer field is also kept in its stored form, so that storedAs can
 * compare a built problem with it.
 */
#include "sources/bank_image.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "records/record_file.h"

namespace tolvane {

BankImage readBankFile(const std::string& name, const RecordDirectory* directory, long long most)
{
    // A missing bank is never made: the tool would leave an empty one behind.
    RecordFile file = directory ? RecordFile(*directory) : RecordFile();
    if (!file.open(name, ProblemBank::RecordLength, ProblemBank::layout(), RecordFile::WhenMissing::Refuse,
                   RecordFile::Access::ReadOnly))
        throw std::system_error(ENOENT, std::generic_category(), "cannot read " + name);
    ProblemBank bank(file);
    BankImage image;
    image.count = bank.count();
    image.size = file.byteCount();
    image.leftover = int(image.size % ProblemBank::RecordLength);
    long long whole = wholeRecords(image);
    // A negative limit means that all whole records are read.
    if (most >= 0)
        whole = std::min(whole, most);
    for (long long number = 1; number <= whole; ++number) {
        BankRecord record;
        record.problem = bank.read(std::int32_t(number));
        // Must follow bank.read, as the field is taken from the record just read through the same
        // file.
        record.answerField = file.fieldText(ProblemBank::LineCount + 1);
        image.records.push_back(std::move(record));
    }
    bank.close();
    return image;
}

long long wholeRecords(const BankImage& image)
{
    return image.size / ProblemBank::RecordLength;
}

bool storedAs(const Problem& built, const BankRecord& stored)
{
    std::string field = built.answer;
    // Brings the answer to the width of the stored field: a short one is filled with blanks, and
    // one beyond the width is cut before comparing.
    field.resize(std::size_t(ProblemBank::AnswerWidth), ' ');
    return built.lines == stored.problem.lines && field == stored.answerField;
}

}  // namespace tolvane
