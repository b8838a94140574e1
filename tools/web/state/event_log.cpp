/*
 * Builds log lines in one buffer and writes them at once or in batches, while a map counts
 * repeated refusals by class, address and reason. Summaries pass through the same buffer as other
 * lines, so a flush makes them first and writes the buffer afterwards.
 */
#include "web/state/event_log.h"

namespace tolvane {

namespace {

constexpr std::chrono::minutes SummaryWindow{1};

}  // namespace

EventLog::~EventLog()
{
    flush();
}

void EventLog::line(std::string_view className, std::string_view address, std::string_view what) const
{
    // The waker runs before the line is added, so it should only arrange a later `writeOut`; one
    // made inside it would find nothing held.
    if (held_.empty() && writes_ == Writes::Gathered && waker_) waker_();
    held_ += "tolvane-web: ";
    if (!className.empty()) held_.append("class ").append(className).append(": ");
    if (!address.empty()) held_.append(address).append(": ");
    held_.append(what).append("\n");
    if (writes_ == Writes::AtOnce || held_.size() >= MostHeld) {
        out_ << held_ << std::flush;
        held_.clear();
    }
}

void EventLog::write(std::string_view className, std::string_view address, std::string_view what) const
{
    line(className, address, what);
}

void EventLog::refused(std::string_view className, std::string_view address, std::string_view what,
                       Clock::time_point now) const
{
    Key key{std::string(className), std::string(address), std::string(what)};
    const auto found = refusals_.find(key);
    if (found != refusals_.end()) {
        // The minute runs from the first refusal and is not extended by repeats: refusals at 0,
        // 10, 50 and 61 s give a line, then at 61 s a summary of 2 more and a new line.
        if (now - found->second.since < SummaryWindow) {
            ++found->second.more;
            return;
        }
        summarise(found->first, found->second);
        refusals_.erase(found);
    }
    // So many addresses at once: their repeats are told now rather than kept.
    if (refusals_.size() >= MostSummaries) summariseOver(now, true);
    line(className, address, "refused: " + std::string(what));
    refusals_.emplace(std::move(key), Repeats{now, 0});
}

void EventLog::summarise(const Key& key, const Repeats& repeats) const
{
    if (repeats.more == 0) return;
    line(std::get<0>(key), std::get<1>(key),
         "refused " + std::to_string(repeats.more) + " more time" + (repeats.more == 1 ? "" : "s") +
             " in the minute: " + std::get<2>(key));
}

void EventLog::summariseOver(Clock::time_point now, bool all) const
{
    for (auto it = refusals_.begin(); it != refusals_.end();) {
        // With `all` set the time is not looked at, which lets the `flush` without a time pass an
        // empty one.
        if (all || now - it->second.since >= SummaryWindow) {
            summarise(it->first, it->second);
            it = refusals_.erase(it);
        } else {
            ++it;
        }
    }
}

void EventLog::flush(Clock::time_point now) const
{
    summariseOver(now, false);
    writeOut();
}

void EventLog::writeOut() const
{
    if (held_.empty()) return;
    out_ << held_ << std::flush;
    held_.clear();
}

void EventLog::flush() const
{
    summariseOver({}, true);
    if (held_.empty()) return;
    out_ << held_ << std::flush;
    held_.clear();
}

}  // namespace tolvane
