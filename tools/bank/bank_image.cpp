/*
 * Reads a bank file into a BankImage: its size, the problem count the bank gives, the bytes left
 * after the last whole record, and each whole record with the text of its answer field. The path
 * is tested before RecordFile opens it, and a failure there is thrown as std::system_error.
 */
#include "bank/bank_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "records/record_file.h"

namespace tolvane {

BankImage readBankFile(const std::string& path)
{
    // RecordFile makes a missing file, which would leave an empty bank behind.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    if (S_ISDIR(status.st_mode)) throw std::system_error(EISDIR, std::generic_category(), "cannot read " + path);

    RecordFile file;
    file.open(path, ProblemBank::RecordLength, ProblemBank::layout());
    ProblemBank bank(file);
    BankImage image;
    image.count = bank.count();
    image.size = static_cast<long long>(status.st_size);
    image.leftover = int(image.size % ProblemBank::RecordLength);
    long long whole = image.size / ProblemBank::RecordLength;
    for (long long number = 1; number <= whole; ++number) {
        BankRecord record;
        record.problem = bank.read(std::int32_t(number));
        // fieldText is given no record number, so it has to follow the read of the record it
        // belongs to.
        record.answerField = file.fieldText(ProblemBank::LineCount + 1);
        image.records.push_back(std::move(record));
    }
    bank.close();
    return image;
}

}  // namespace tolvane
