/*
 * Collects the bytes used in the answers of each level's bank in a 256-entry table, then writes
 * the marked ones out as UTF-8, so repeats collapse and the final scan runs in code page order. A
 * bank that fails leaves its message in the result while the other levels are still read.
 */
#include "web/games/answer_characters.h"

#include <array>
#include <system_error>

#include "base/run_time_error.h"
#include "console/code_page.h"
#include "records/level.h"
#include "records/record_directory.h"
#include "sources/bank_image.h"

namespace tolvane {

namespace {

// Far past any bank the game plays from.
constexpr long long MostRecords = 2000;
constexpr std::string_view UsualFirst = ".-/:";

}  // namespace

AnswerCharacters answerCharacters(const std::filesystem::path& classDirectory)
{
    AnswerCharacters found;
    std::array<bool, 256> used{};
    const RecordDirectory directory(classDirectory.string());
    if (directory.fd() < 0) {
        found.trouble = classDirectory.string() + ": " + std::generic_category().message(directory.error());
        return found;
    }
    for (const Level level : Level::all()) {
        const std::string name(level.bankFile());
        try {
            for (const BankRecord& record : readBankFile(name, &directory, MostRecords).records)
                for (char c : record.problem.answer) used[static_cast<unsigned char>(c)] = true;
        } catch (const std::system_error& error) {
            // A later failure replaces an earlier message.
            if (error.code() != std::errc::no_such_file_or_directory) found.trouble = name + ": " + error.what();
        } catch (const RunTimeError& error) {
            found.trouble = name + ": " + error.what();
        }
    }
    for (char c = '0'; c <= '9'; ++c) used[static_cast<unsigned char>(c)] = false;
    used[' '] = false;
    // Answers "3/4" and "-1.5" give ".-/" here, whatever order they were read in.
    for (char c : UsualFirst) {
        if (!used[static_cast<unsigned char>(c)]) continue;
        found.characters.push_back(c);
        // Unmarked so that the scan below doesn't add it twice.
        used[static_cast<unsigned char>(c)] = false;
    }
    // A code shown as an empty cell is no key to press.
    for (unsigned code = 1; code < used.size(); ++code)
        if (used[code] && !showsBlank(std::uint8_t(code))) found.characters += encodeUtf8(glyphOf(std::uint8_t(code)));
    return found;
}

}  // namespace tolvane
