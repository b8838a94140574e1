/*
 * Reads a submitted form into a Mend and writes a Mend back as form fields, so that a confirming
 * form can ask for the same change. One table links kinds and names both ways, and onRecord and
 * onLevel tell both directions which fields a kind takes. What mendFields writes, mendOf must be
 * able to read.
 */
#include "web/protocol/mend_form.h"

#include "web/protocol/request_checks.h"

namespace tolvane {

namespace {

struct KindName {
    Mend::Kind kind;
    std::string_view name;
};

// A new kind needs a row here: without one mendOf cannot recognise it and nameOf gives an empty
// name.
constexpr KindName KindNames[] = {
    {Mend::Kind::Rename, "rename"},          {Mend::Kind::FreshStart, "fresh-start"},
    {Mend::Kind::Retire, "retire"},          {Mend::Kind::Move, "move"},
    {Mend::Kind::RemoveEntry, "remove-entry"}, {Mend::Kind::ResetHall, "reset-hall"},
    {Mend::Kind::HallSetting, "hall-setting"},
};

std::string_view nameOf(Mend::Kind kind)
{
    for (const KindName& known : KindNames)
        if (known.kind == kind) return known.name;
    return {};
}

bool onRecord(Mend::Kind kind)
{
    return kind == Mend::Kind::Rename || kind == Mend::Kind::FreshStart || kind == Mend::Kind::Retire ||
           kind == Mend::Kind::Move;
}

// Move is in this group and in onRecord, so it takes both a record and a level.
bool onLevel(Mend::Kind kind)
{
    return kind == Mend::Kind::Move || kind == Mend::Kind::RemoveEntry || kind == Mend::Kind::ResetHall;
}

}  // namespace

std::optional<Mend> mendOf(std::string_view formBody)
{
    // A missing field becomes an empty name, which matches no row and so ends as an unknown
    // change.
    const std::string change = formField(formBody, "change").value_or("");
    Mend mend;
    bool known = false;
    for (const KindName& name : KindNames)
        if (name.name == change) {
            mend.kind = name.kind;
            known = true;
        }
    if (!known) return std::nullopt;
    if (onRecord(mend.kind)) {
        std::optional<std::string> record = formField(formBody, "record");
        // Only a missing field or one with broken escapes is refused; an empty record gets through
        // to the change itself.
        if (!record) return std::nullopt;
        mend.record = std::move(*record);
    }
    if (mend.kind == Mend::Kind::Rename) {
        std::optional<std::string> name = formField(formBody, "name");
        if (!name) return std::nullopt;
        mend.name = std::move(*name);
    }
    if (onLevel(mend.kind)) {
        std::optional<Level> level = Level::ofName(formField(formBody, "level").value_or(""));
        if (!level) return std::nullopt;
        mend.level = *level;
    }
    if (mend.kind == Mend::Kind::RemoveEntry) {
        std::optional<std::string> rank = formField(formBody, "rank");
        if (!rank) return std::nullopt;
        mend.rank = std::move(*rank);
    }
    if (mend.kind == Mend::Kind::HallSetting) {
        const std::string setting = formField(formBody, "setting").value_or("");
        if (setting != "on" && setting != "off") return std::nullopt;
        mend.on = setting == "on";
    }
    return mend;
}

// The values are decoded plain text, so whoever puts them into a page or a request body has to
// escape them for it. A Move gives change, record and level, in that order.
std::vector<std::pair<std::string, std::string>> mendFields(const Mend& mend)
{
    std::vector<std::pair<std::string, std::string>> fields{{"change", std::string(nameOf(mend.kind))}};
    if (onRecord(mend.kind)) fields.emplace_back("record", mend.record);
    if (mend.kind == Mend::Kind::Rename) fields.emplace_back("name", mend.name);
    if (onLevel(mend.kind)) fields.emplace_back("level", std::string(mend.level.name()));
    if (mend.kind == Mend::Kind::RemoveEntry) fields.emplace_back("rank", mend.rank);
    if (mend.kind == Mend::Kind::HallSetting) fields.emplace_back("setting", mend.on ? "on" : "off");
    return fields;
}

}  // namespace tolvane
