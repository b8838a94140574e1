#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "class/class_records.h"
#include "web/pages/mending.h"

namespace tolvane {

// One page of the class, sorted by name (the playing before the retired, then by
// record), of the records whose name holds the filter (letters of any case). Read a
// block at a time: what it holds is a name and a number a matching record, and the
// page's rows.
struct RosterPage {
    static constexpr std::size_t Rows = 100;

    std::vector<RosterRow> rows;
    std::size_t matching = 0;  // the records that the filter lets through
    std::size_t page = 1;      // from 1; past the last, the last
    std::size_t pages = 1;
};
RosterPage rosterPage(const ClassRecords& records, std::string_view filter, std::size_t page);

// What the teacher's pages show around their content.
struct DeskFrame {
    std::string base;       // the base path
    std::string className;
    std::string styleSheet;  // the teacher's style sheet's address
    std::string formToken;
};

// Whether children may reset a Hall of Fame, as the teacher's tool shows it, and
// whether it is on now (this server counts a class that does not say as off).
struct HallSettingView {
    std::string text;
    bool on = false;
};

// The teacher's page of the class: the downloads, one page of the class with a name
// filter and a link to mend each playing child, the Halls of Fame with their changes
// and setting, the class code's page and signing out.
std::string deskPage(const DeskFrame& frame, const ClassRecords& records, const RosterPage& page,
                     std::string_view filter, const HallSettingView& hallSetting);
// A child's changes: rename, a fresh start, retirement, a move to the other level.
std::string childPage(const DeskFrame& frame, const ClassRecords& records, const RosterRow& row);
// What a change will do, with the form that makes it; or why it cannot be made.
std::string previewPage(const DeskFrame& frame, const Mend& mend, const MendResult& preview);
// What a change did.
std::string madePage(const DeskFrame& frame, const Mend& mend, const MendResult& made);
// A page of the teacher's with a heading, a text and a way back.
std::string notePage(const DeskFrame& frame, std::string_view heading, std::string_view text);

// The start of a teacher's page and its end, for the pages of other parts.
std::string deskHead(const DeskFrame& frame, std::string_view title);
// The teacher's bar alone (the class's name, the pages, signing out), for a page made
// from a template.
std::string deskHeader(const DeskFrame& frame);
std::string deskFoot(const DeskFrame& frame);
// A form that posts `fields` and the form token to `action` with one button.
std::string postForm(const DeskFrame& frame, std::string_view action,
                     const std::vector<std::pair<std::string, std::string>>& fields, std::string_view button,
                     std::string_view buttonClass = "");

}  // namespace tolvane
