/*
 * Lists the roster records of one level that hold done marks, and quotes text as a single shell
 * word. The listing sends one filter over the roster twice: the first pass only counts and gives
 * the total to counted, the second hands each match to visit. Both passes happen inside the read
 * lock, so a slow visit keeps the lock held for as long as it runs.
 */
#include "bank/marked_players.h"

#include <algorithm>
#include <cstdio>

#include "base/run_time_error.h"
#include "common/file_trouble.h"
#include "console/code_page.h"
#include "records/player_roster.h"
#include "records/record_directory.h"
#include "records/record_file.h"
#include "records/record_lock.h"
#include "sources/text_trim.h"

namespace tolvane {

void forEachMarkedPlayer(const std::filesystem::path& directory, Level level,
                         const std::function<void(std::size_t)>& counted,
                         const std::function<void(const MarkedPlayer&)>& visit)
{
    try {
        RecordDirectory folder(directory.string());
        RecordFile file(folder);
        if (!file.open(PlayerRoster::FileName, PlayerRoster::RecordLength, PlayerRoster::layout(),
                       RecordFile::WhenMissing::Refuse, RecordFile::Access::ReadOnly)) {
            counted(0);
            return;
        }
        RecordLock lock(file, RecordLock::Kind::Read);
        PlayerRoster roster(file);
        // Taken once, so that both passes cover the same stretch of records.
        const std::int32_t count = roster.wholeRecords();
        auto eachMarked = [&](const std::function<void(std::int32_t, const PlayerRecord&, int)>& marked) {
            roster.forEachRecord(count, [&](std::int32_t number, const PlayerRecord& record) {
                if (record.level != level.code() || isRetired(record.name))
                    return;
                // A record without a single done mark is left out of the count as well as the
                // list.
                if (const int done = doneCount(record.progress); done > 0)
                    marked(number, record, done);
            });
        };
        std::size_t players = 0;
        eachMarked([&](std::int32_t, const PlayerRecord&, int) { ++players; });
        counted(players);
        eachMarked([&](std::int32_t number, const PlayerRecord& record, int done) {
            visit({number, shownText(trimmedRight(record.name)), done});
        });
    } catch (const RunTimeError& e) {
        throw FileTrouble("cannot read " + (directory / PlayerRoster::FileName).string() + ": " + e.reason());
    }
}

std::string shellWord(std::string_view text)
{
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./-+:=@%,").find(c) != std::string_view::npos;
    };
    // all_of is true for an empty text, so emptiness is tested apart: it must come out as '' or
    // the shell would see no word at all.
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain))
        return std::string(text);
    // Single quotes take every byte as it is but a quote; a control byte goes in $'\ooo',
    // so that none reaches the terminal the command is shown on.
    std::string word = "'";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            word += "'\\''";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[16];
            // A tab becomes '$'\011'': the open quotes end, the octal form stands alone, and new
            // quotes begin. That is nine characters and the final null, within the 16 held.
            std::snprintf(escaped, sizeof escaped, "'$'\\%03o''", unsigned(byte));
            word += escaped;
        } else {
            word += c;
        }
    }
    return word + "'";
}

}  // namespace tolvane
