#include "game/problem_turn.h"

#include "base/run_time_error.h"
#include "game/idle_prompter.h"
#include "game/key_choice.h"
#include "game/problem_draw.h"
#include "game/screen_writing.h"

namespace tolvane {

namespace {

constexpr int MaxTries = 5;
constexpr int ResultColumn = 40;
constexpr int WipeColumn = 20;
constexpr int WipeWidth = 56;

// A right answer's points: 500 at the first try, 50 fewer for each wrong one before.
int pointsFor(int tries) { return 500 - (tries - 1) * 50; }

}  // namespace

GameState ProblemTurn::run(SignedInPlayer& player, bool& allDone)
{
    // The record as it is now, which the teacher's tool or another game of the same
    // name may have changed since the last problem.
    if (!takeBack(player, roster_.saveProgress({player.record, player.storedName, player.level})))
        return GameState::HallOfFame;
    bank_.open(player.level);
    count_ = bank_.count();
    std::optional<std::int32_t> drawn = ProblemDraw::draw(console_, count_, player.progress);
    if (!drawn) {
        bank_.close();
        return noProblems();
    }
    number_ = *drawn;
    Problem problem = bank_.read(number_);
    bank_.close();

    drawScreen(player, problem);
    field_.reset();
    tries_ = 0;
    Ending ending = answer(player, problem);
    return finish(player, allDone, problem, ending);
}

// The draw would never end: an empty or missing bank, every problem done, or a level
// without a bank. The player is told so and goes on to the Hall of Fame.
GameState ProblemTurn::noProblems()
{
    TextScreen& screen = console_.screen();
    screen.setColours(7, 1);
    screen.clear();
    header_.draw(screen);
    writeAt(screen, 12, 1, 7, 1, "There are no problems for you to do in this level.");
    writeAt(screen, 25, 1, 4, 1, "Press any key");
    events_.waitFor(Awaited::Key);
    waitForKey(console_);
    return GameState::HallOfFame;
}

void ProblemTurn::drawScreen(const SignedInPlayer& player, const Problem& problem)
{
    TextScreen& screen = console_.screen();
    screen.setColours(7, 1);
    screen.clear();
    writeAt(screen, 1, 1, 3, 1, header_.row1());
    writeAt(screen, 2, 1, 2, 1, header_.row2());
    for (int line = 1; line <= ProblemBank::LineCount; ++line)
        writeAt(screen, line + 2, 1, 7, 1, problem.lines[std::size_t(line - 1)]);
    writeAt(screen, 3, 1, 7, 1, "Person currently playing is ");
    screen.setColours(15, 1);
    screen.write(player.name, Break::Yes);
    drawStatus(float(player.done + 1), player.score, 51);
    events_.problem(player.done + 1);
}

void ProblemTurn::drawPrompt()
{
    TextScreen& screen = console_.screen();
    writeAt(screen, 24, 1, 7, 1, "Your answer: ");
    field_.draw(screen);
}

ProblemTurn::Ending ProblemTurn::answer(const SignedInPlayer& player, const Problem& problem)
{
    TextScreen& screen = console_.screen();
    IdlePrompter idle(screen, console_.clock(), player.name);
    drawPrompt();
    idle.restart();
    events_.waitFor(Awaited::Answer);
    for (;;) {
        KeyPress key = console_.poll();
        idle.poll();
        if (key.empty()) {
            console_.pause();
            continue;
        }
        // Clears the idle and result messages, and whatever of the answer reaches them.
        writeAt(screen, 24, WipeColumn, 7, 1, std::string(WipeWidth, ' '));
        if (isF1(key)) {
            events_.tried(tries_ + 1, TryOutcome::Skipped, 0);
            return Ending::Skipped;
        }
        switch (field_.applyKey(key)) {
        case EditOutcome::Ignored:
            continue;
        case EditOutcome::Escape:
            return Ending::Quit;
        case EditOutcome::Edited:
            break;
        case EditOutcome::Submitted:
            field_.setText(foldToCapitals(field_.text()));
            ++tries_;
            if (field_.text() == problem.answer) {
                events_.tried(tries_, TryOutcome::Right, pointsFor(tries_));
                return Ending::Right;
            }
            events_.tried(tries_, TryOutcome::Wrong, 0);
            if (tries_ == MaxTries)
                return Ending::Skipped;
            writeAt(screen, 24, ResultColumn, 15, 1, "Sorry. Try again.");
            break;
        }
        drawPrompt();
        idle.restart();
    }
}

GameState ProblemTurn::finish(SignedInPlayer& player, bool& allDone, const Problem& problem, Ending ending)
{
    TextScreen& screen = console_.screen();
    if (ending != Ending::Quit) {
        if (ending == Ending::Right) {
            writeAt(screen, 24, ResultColumn, 15, 1, "That's right!    ");
        } else {
            writeAt(screen, 24, ResultColumn, 15, 1, "The answer is ");
            screen.write(problem.answer);
        }
        // The map has no place for a problem past its end.
        if (number_ > std::int32_t(player.progress.size()))
            throw RunTimeError(ErrorCode::IllegalFunctionCall);
    }
    // ESC finishes nothing: it neither counts as done nor can end the bank.
    ProblemSave save{player.record, player.storedName, player.level, ending == Ending::Quit ? 0 : number_,
                     ending == Ending::Right ? float(pointsFor(tries_)) : 0.0f, double(count_)};
    SaveResult saved = roster_.saveProgress(save);
    if (!takeBack(player, saved))
        return GameState::HallOfFame;
    if (saved.retired) {
        allDone = true;
        return GameState::HallOfFame;
    }
    if (ending == Ending::Quit)
        return GameState::HallOfFame;

    drawStatus(float(player.done), player.score, 53);
    if (double(player.done) < double(count_)) {
        writeAt(screen, 24, 1, 4, 1, "Want to do another problem?");
    }
    events_.waitFor(Awaited::YesNo);
    return askToGoOn();
}

// A record retired, renamed or moved since sign-in is no longer this game's: the game
// ends as after ESC, with the total last stored for the player.
bool ProblemTurn::takeBack(SignedInPlayer& player, const SaveResult& saved)
{
    if (!saved.stillTheirs)
        return false;
    player.score = saved.stored.score;
    player.progress = saved.stored.progress;
    player.done = doneCount(player.progress);
    return true;
}

// Row 25: the problem number and the total; the total moves two columns right once
// the problem is finished.
void ProblemTurn::drawStatus(float problemNumber, float score, int scoreColumn)
{
    TextScreen& screen = console_.screen();
    writeAt(screen, 25, 1, 4, 1, ProblemStatusText);
    screen.locate(25, 9);
    screen.writeNumber(problemNumber);
    screen.locate(25, scoreColumn);
    screen.writeFormatted(score, formatScore(score));
}

GameState ProblemTurn::askToGoOn()
{
    for (;;) {
        KeyPress key = waitForKey(console_);
        if (isEscape(key) || isLetter(key, 'N')) {
            roster_.close();
            return GameState::HallOfFame;
        }
        if (isLetter(key, 'Y'))
            return GameState::Problem;
    }
}

}  // namespace tolvane
