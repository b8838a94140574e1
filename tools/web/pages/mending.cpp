/*
 * Turns one change to a class, a Mend, into words and into action. Both functions switch on its
 * kind, and a kind uses just the fields it needs, such as a record and a name for a rename.
 * runMend hands the work to the matching class function with two string streams, then takes its
 * text from the stream that fits the outcome: the output for a change made or previewed, the error
 * text for a refusal.
 */
#include "web/pages/mending.h"

#include <sstream>

#include "class/class_tool.h"
#include "class/hall_setting.h"
#include "console/code_page.h"
#include "sources/utf8_text.h"

namespace tolvane {

namespace {

// A text from a form as a line of the page or the log shows it.
std::string shown(std::string_view text)
{
    // Counted in decoded characters, not bytes, so the cut does not split one. A text of 40
    // characters comes back whole; a 41st ends it with three dots.
    constexpr std::size_t Most = 40;
    std::string out;
    std::size_t count = 0;
    for (char32_t c : decodeUtf8(text).chars) {
        if (++count > Most) return out + "...";
        out += c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) ? std::string("?") : encodeUtf8(c);
    }
    return out;
}

// The reason the teacher's tool wrote on its error stream, without its name.
std::string reasonOf(const std::string& err)
{
    std::string text = err;
    constexpr std::string_view Tool = "tolvane-class: ";
    // An error text that does not start with the tool's name keeps its beginning as it is.
    if (text.starts_with(Tool)) text.erase(0, Tool.size());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

std::string mendSummary(const Mend& mend)
{
    const std::string record = "record " + shown(mend.record);
    const std::string hall = "the Hall of Fame of level " + std::string(mend.level.name());
    switch (mend.kind) {
    case Mend::Kind::Rename: return "rename " + record + " to \"" + shown(mend.name) + "\"";
    case Mend::Kind::FreshStart: return "a fresh start for " + record;
    case Mend::Kind::Retire: return "retire " + record;
    case Mend::Kind::Move: return "move " + record + " to level " + std::string(mend.level.name());
    case Mend::Kind::RemoveEntry: return "take rank " + shown(mend.rank) + " out of " + hall;
    case Mend::Kind::ResetHall: return "reset " + hall;
    case Mend::Kind::HallSetting:
        return std::string(mend.on ? "let" : "no longer let") + " children reset the Hall of Fame";
    }
    return {};
}

MendResult runMend(const std::filesystem::path& directory, const Mend& mend, Trial trial, const LockWaiting& waiting)
{
    std::ostringstream out;
    std::ostringstream err;
    // Made is the starting value because the case for resetHall sets no outcome of its own.
    ChangeOutcome outcome = ChangeOutcome::Made;
    switch (mend.kind) {
    case Mend::Kind::Rename: outcome = renameRecord(directory, mend.record, mend.name, out, err, waiting, trial); break;
    case Mend::Kind::FreshStart: outcome = resetRecord(directory, mend.record, out, err, waiting, trial); break;
    case Mend::Kind::Retire: outcome = retireRecord(directory, mend.record, out, err, waiting, trial); break;
    case Mend::Kind::Move: outcome = moveRecord(directory, mend.record, mend.level, out, err, waiting, trial); break;
    case Mend::Kind::RemoveEntry:
        outcome = removeHallEntry(directory, mend.level, mend.rank, out, err, waiting, trial);
        break;
    case Mend::Kind::ResetHall: resetHall(directory, mend.level, out, waiting, trial); break;
    case Mend::Kind::HallSetting:
        // This call answers with a status of another type, so anything but Done becomes a refusal,
        // and its reason is read from err like the others.
        if (setHallReset(directory, directory, mend.on, out, err, trial) != ClassToolStatus::Done)
            outcome = ChangeOutcome::Refused;
        break;
    }
    if (outcome == ChangeOutcome::Refused) return {false, reasonOf(err.str())};
    return {true, out.str()};
}

}  // namespace tolvane
