// The bank tool's source reader and checker, with its check expressions, on arbitrary
// text, and the evaluator on the first line alone. A source that the checker finds
// sound is also built into a bank file, read back, shown and dumped: the records are
// the problems as checked, and a dump that claims to build back the same bank does.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_dumper.h"
#include "bank/bank_inspector.h"
#include "bank/bank_writer.h"
#include "fuzz_support.h"
#include "sources/bank_image.h"
#include "sources/expression.h"
#include "sources/source_checker.h"

namespace {

using namespace tolvane;
using tolvane::fuzzing::require;

bool sameProblems(const std::vector<Problem>& a, const std::vector<Problem>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].lines != b[i].lines || a[i].answer != b[i].answer)
            return false;
    return true;
}

const std::string& bankPath()
{
    static const std::string path = (fuzzing::scratchFolder() / "bank.dat").string();
    return path;
}

void buildAndReadBack(const CheckedSource& checked)
{
    writeBankFile(checked.problems, bankPath());
    BankImage image = readBankFile(bankPath());
    require(image.leftover == 0 && image.records.size() == checked.problems.size(),
            "a built bank holds one whole record per problem");
    for (std::size_t i = 0; i < image.records.size(); ++i) {
        const BankRecord& record = image.records[i];
        require(record.problem.lines == checked.problems[i].lines &&
                    record.problem.answer == checked.problems[i].answer,
                "a built record reads back as its problem");
        const int number = int(i) + 1;
        showRecord(record, number, int(image.records.size()), marksOf(record, number));
    }
    bankMarks(image);

    DumpedSource dumped = dumpBank(image, "bank.dat");
    if (!dumped.faults.empty())
        return;
    CheckedSource again = checkProblemSource(dumped.text);
    require(again.sound(), "a dump without faults checks sound");
    require(sameProblems(again.problems, checked.problems), "a dump without faults builds the same problems");
}

// An expression with a value keeps it in parentheses and written as its own text, and
// taken from itself it leaves nothing.
void checkValue(std::string_view expression)
{
    const ExpressionResult result = evaluateExpression(expression);
    if (!result.value)
        return;
    const Rational value = *result.value;
    const std::string e(expression);
    require(evaluateExpression("(" + e + ")").value == value, "parentheses keep the value");
    require(evaluateExpression("1 x (" + e + ") / 1").value == value, "times and by one keep the value");
    const auto none = evaluateExpression("(" + e + ") - (" + e + ")").value;
    require(none && none->isZero(), "a value less itself is nothing");
    // The lowest 64-bit number has no positive counterpart to be negated.
    if (value.numerator() != INT64_MIN)
        require(evaluateExpression(value.text()).value == value, "a value's text gives the value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line alone as a check expression, so that the evaluator is reached directly.
    checkValue(text.substr(0, text.find('\n')));

    CheckedSource checked = checkProblemSource(text);
    if (checked.sound())
        buildAndReadBack(checked);
    return 0;
}
