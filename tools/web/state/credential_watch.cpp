/*
 * Compares each class's keys in the state with those last read and ends the sessions a change
 * calls for. `names_` and `known_` run in parallel, and their index is also the one the session
 * tables are given.
 */
#include "web/state/credential_watch.h"

#include <utility>

namespace tolvane {

CredentialWatch::CredentialWatch(const ServerState& state, SessionTable& children, SessionTable& teachers,
                                 const EventLog& log)
    : state_(state), children_(children), teachers_(teachers), log_(log)
{
}

void CredentialWatch::setClasses(std::vector<std::string> names)
{
    // A class of another name at an index has keys of its own: none known yet.
    for (std::size_t index = 0; index < known_.size() && index < names.size(); ++index)
        if (names[index] != names_[index]) known_[index].reset();
    // Replaced only after the loop above has compared the old names with the new ones.
    names_ = std::move(names);
    known_.resize(names_.size());
    seen_ = {};
}

void CredentialWatch::check()
{
    std::optional<std::vector<ServerState::ClassKeys>> keys;
    try {
        // On an error `known_` is left alone, so a change made in the meantime is still noticed at
        // the next good reading.
        keys = state_.keysIfChanged(names_, seen_);
    } catch (const StateError& error) {
        // Read again next time; the sessions stay as they are meanwhile.
        seen_ = {};
        log_.write({}, {}, std::string("the state cannot be read: ") + error.what());
        return;
    }
    if (!keys) return;
    for (std::size_t index = 0; index < names_.size(); ++index) {
        const ServerState::ClassKeys& now = (*keys)[index];
        std::optional<ServerState::ClassKeys>& before = known_[index];
        // A first reading has nothing to compare with, and a class that had no code before loses
        // no sessions when it gets one.
        if (before && !before->code.empty() && before->code != now.code) {
            children_.endClass(index);
            log_.write(names_[index], {}, "a new class code ends the children's sessions");
        }
        if (before && !before->passwordHash.empty() && before->passwordHash != now.passwordHash) {
            teachers_.endClass(index);
            log_.write(names_[index], {}, "a new teacher's password ends the teacher's sessions");
        }
        before = now;
    }
}

}  // namespace tolvane
