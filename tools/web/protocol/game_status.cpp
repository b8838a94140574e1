/*
 * Folds a game's events, one at a time and in order, into a picture of where the game is, and
 * words that picture for two readers. apply updates the fields for each event; stateText turns the
 * current wait into the text the page gets, and doing sums it up in a phrase for the teacher.
 * Choices arrive before their wait, so they are held apart until it comes.
 */
#include "web/protocol/game_status.h"

#include <limits>
#include <variant>

namespace tolvane {

namespace {

// Gathers the call operators of several lambdas in one object, so that std::visit picks by event
// type. An event type added to GameEvent without a lambda here fails to compile.
template <class... Ways>
struct Overloaded : Ways... {
    using Ways::operator()...;
};
// Debian's clang deduces an aggregate's arguments only with a guide.
template <class... Ways>
Overloaded(Ways...) -> Overloaded<Ways...>;

}  // namespace

bool GameStatus::apply(const GameEvent& event)
{
    return std::visit(
        Overloaded{
            [this](const WaitEvent& wait) {
                waitingFor = wait.kind;
                f1 = wait.f1;
                choices.clear();
                if (wait.kind == "level") choices = std::move(comingChoices_);
                // Runs for every kind of wait: choices followed by some other wait are thrown away
                // and cannot turn up at a later level choice.
                comingChoices_.clear();
                // The name prompt comes before each player: the last one has gone.
                if (wait.kind == "name") {
                    signedIn = false;
                    name.clear();
                    level = '?';
                    problem = tries = 0;
                    points = 0;
                    rank.reset();
                }
                return true;
            },
            [this](const ChoiceEvent& choice) {
                if (comingChoices_.size() < MostChoices) comingChoices_.push_back(choice);
                return false;
            },
            [this](const SignInEvent& signIn) {
                signedIn = true;
                name = signIn.name;
                level = signIn.level;
                problem = tries = 0;
                points = 0;
                rank.reset();
                return false;
            },
            [this](const ProblemEvent& shown) {
                problem = shown.number;
                tries = 0;
                return false;
            },
            [this](const TryEvent& tried) {
                // The event carries the count itself, so it is set, not added to; the points below
                // do add up.
                tries = tried.number;
                // Stops the total at the largest 64-bit value, where a plain sum would wrap round
                // to a small one.
                const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - points;
                points += tried.points < room ? tried.points : room;
                return false;
            },
            [this](const RankEvent& ranked) {
                rank = ranked.rank;
                return false;
            },
            [](const ResetEvent&) { return false; },
            [this](const EndEvent&) {
                ended = true;
                waitingFor.clear();
                f1.clear();
                choices.clear();
                return false;
            },
        },
        event);
}

std::string GameStatus::stateText(std::string_view padCharacters) const
{
    if (waitingFor.empty() || ended) return {};
    std::string text = "wait " + waitingFor;
    if (!f1.empty()) text += " f1=" + f1;
    if (waitingFor == "level") {
        // Labels from parseGameEvent hold no newline, since shownText drops control codes, so each
        // choice stays on its own line.
        for (const ChoiceEvent& choice : choices) text += "\nchoice " + choice.key + " " + choice.label;
    } else if (waitingFor == "answer") {
        text += "\npad ";
        text += padCharacters;
    }
    return text;
}

std::string_view GameStatus::doing() const
{
    // The order matters: the end outranks any wait, and the sign-in tests must come before the
    // kinds, as "key" means the title before sign-in and a message after it.
    if (ended) return "finishing";
    if (waitingFor.empty()) return "starting";
    if (!signedIn) return waitingFor == "key" ? "at the title" : "signing in";
    // A new player is signed in once the level is chosen, just before the first problem.
    if (waitingFor == "level") return "signing in";
    if (waitingFor == "answer") return "answering";
    if (waitingFor == "yesno") return "asked for another problem";
    if (waitingFor == "hall" || waitingFor == "reset") return "at the Hall of Fame";
    if (waitingFor == "key") return "reading a message";
    return "playing";
}

}  // namespace tolvane
