#include "game/hall_of_fame_screen.h"

#include "game/key_choice.h"
#include "game/screen_writing.h"

namespace tolvane {

namespace {

constexpr int FirstRow = 8;  // rank n stands on row 7 + n
constexpr int ScoreColumn = 55;
constexpr int DateColumn = 65;
constexpr const char* ScorePicture = "##,###";

}  // namespace

void HallOfFameScreen::run(const SignedInPlayer& player, bool allDone)
{
    enter(player, allDone);
    TextScreen& screen = console_.screen();
    bool scoresReset = false;
    for (;;) {
        const bool mayReset = resetting_.allowed();
        drawEscRow(mayReset);
        blankAt(screen, 22, 1, 7, 1, 78);
        if (!scoresReset)
            writeRankMessage();
        events_.waitFor(mayReset ? Awaited::HallWithReset : Awaited::Hall);
        KeyPress key = waitForKey(console_);
        while (!isEscape(key) && !(isF1(key) && mayReset))
            key = waitForKey(console_);
        if (isEscape(key))
            return;
        if (askToReset(player.level))
            scoresReset = true;
    }
}

// Row 25; where the class does not let children reset the table, without its F1 line,
// which blanks in the same colours wipe should an earlier wait have shown it.
void HallOfFameScreen::drawEscRow(bool mayReset)
{
    const std::string row = "ESC - Exit                      F1 - Reset scores";
    writeAt(console_.screen(), 25, 1, 4, 1, mayReset ? row : "ESC - Exit" + std::string(row.size() - 10, ' '));
}

void HallOfFameScreen::enter(const SignedInPlayer& player, bool allDone)
{
    TextScreen& screen = console_.screen();
    screen.setColours(7, 1);
    screen.clear();
    header_.draw(screen);
    writeAt(screen, 4, 22, 12, 1, "The Tolvane Hall of Fame", Break::Yes);

    table_.load(player.level);
    rank_ = table_.rankOf(player.score);
    if (rank_ != 0) {
        entryDate_ = console_.clock().dateText();
        table_.insertAt(rank_, player.name, player.score, entryDate_);
    }
    screen.setColours(7, 1);
    drawRows();
    writeRankMessage();
    if (rank_ != 0) {
        highlightNewEntry(player);
        table_.save();
    }
    table_.close();
    events_.ranked(rank_);

    if (allDone) {
        writeAt(screen, 24, 1, 15, 1, "You have completed all problems in this program. Congratulations!");
    }
}

// Rows 8 to 17 in the colours set before: name, score and date of each rank.
void HallOfFameScreen::drawRows()
{
    TextScreen& screen = console_.screen();
    for (int rank = 1; rank <= HallOfFame::Ranks; ++rank) {
        const FameEntry& entry = table_.entry(rank);
        const int row = FirstRow + rank - 1;
        // The score and date are written after the name, so they go over a name that reaches their
        // columns.
        screen.locate(row, 1);
        screen.write(entry.name, Break::Yes);
        screen.locate(row, ScoreColumn);
        screen.writeFormatted(entry.score, ScorePicture, Break::Yes);
        screen.locate(row, DateColumn);
        screen.write(entry.date, Break::Yes);
    }
}

// The new entry in white, its name last and whole, as typed, over the other columns
// as far as it reaches.
void HallOfFameScreen::highlightNewEntry(const SignedInPlayer& player)
{
    TextScreen& screen = console_.screen();
    // Needs rank_ other than 0, which enter checks first: rank 3 gives row 10, but 0 would give
    // row 7.
    const int row = FirstRow + rank_ - 1;
    blankAt(screen, row, 1, 15, 1, 50);
    screen.locate(row, ScoreColumn);
    screen.writeFormatted(player.score, ScorePicture);
    writeAt(screen, row, DateColumn, 15, 1, entryDate_, Break::Yes);
    writeAt(screen, row, 1, 15, 1, player.name, Break::Yes);
}

void HallOfFameScreen::writeRankMessage()
{
    TextScreen& screen = console_.screen();
    if (rank_ == 0) {
        writeAt(screen, 21, 1, 4, 1, "Sorry. Your score did not make the top ten list.", Break::Yes);
        return;
    }
    // Blanks after "position" keep the rank's digits in column 66.
    writeAt(screen, 21, 1, 15, 1, "Congratulations! Your score made the Hall of Fame in position   ");
    screen.setColours(31, 1);
    screen.writeNumber(float(rank_), Break::Yes);
}

bool HallOfFameScreen::askToReset(char level)
{
    TextScreen& screen = console_.screen();
    blankAt(screen, 25, 1, 7, 1, 51);
    blankAt(screen, 21, 1, 7, 1, 78);
    blankAt(screen, 22, 1, 6, 1, 79);
    writeAt(screen, 22, 1, 6, 1, "Are you sure you want to reset the scores? ");
    events_.waitFor(Awaited::Reset);
    for (;;) {
        KeyPress key = waitForKey(console_);
        if (isLetter(key, 'N'))
            return false;
        // A teacher may have taken the reset away while the question was asked.
        if (isLetter(key, 'Y')) {
            if (resetting_.allowed())
                break;
            return false;
        }
    }
    table_.resetAll(level);
    screen.setColours(7, 1);
    drawRows();
    table_.close();
    events_.hallReset(level);
    return true;
}

}  // namespace tolvane
