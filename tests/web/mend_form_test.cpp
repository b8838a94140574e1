/*
 * Checks that a posted form body becomes a Mend through mendOf, and that mendSummary puts the
 * change into words. The first test sends every parsed change round again through mendFields,
 * bodyOf and mendOf, so the parser and the confirming form have to agree. The others cover bodies
 * that give no change and names that cannot be shown as they came.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/pages/mending.h"

namespace tolvane {
namespace {

// A form body of the fields, as a browser encodes them.
std::string bodyOf(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name + '=';
        // The byte has to be unsigned: a negative char would be invalid for isalnum and would
        // index before Hex. The first byte of "ë", 0xC3, gives Hex[12] and Hex[3], so "%C3".
        for (unsigned char c : value) {
            static constexpr char Hex[] = "0123456789ABCDEF";
            if (std::isalnum(c) || c == '-') body += char(c);
            else body += std::string("%") + Hex[c >> 4] + Hex[c & 15];
        }
    }
    return body;
}

TEST(MendingFormTest, TakesEachChangeWithItsFieldsAndAsksForItAgain)
{
    const struct {
        const char* body;
        Mend::Kind kind;
        const char* summary;
    } cases[] = {
        {"change=rename&record=3&name=Zo%C3%AB", Mend::Kind::Rename, "rename record 3 to \"Zo\u00eb\""},
        {"change=fresh-start&record=3", Mend::Kind::FreshStart, "a fresh start for record 3"},
        {"change=retire&record=12&token=x", Mend::Kind::Retire, "retire record 12"},
        {"change=move&record=3&level=5-6", Mend::Kind::Move, "move record 3 to level 5-6"},
        {"change=remove-entry&level=3-4&rank=2", Mend::Kind::RemoveEntry,
         "take rank 2 out of the Hall of Fame of level 3-4"},
        {"change=reset-hall&level=5-6", Mend::Kind::ResetHall, "reset the Hall of Fame of level 5-6"},
        {"change=hall-setting&setting=off", Mend::Kind::HallSetting, "no longer let children reset the Hall of Fame"},
        // What a field holds is the change's to check: a record that is no number is refused there.
        {"change=retire&record=x%0Ay", Mend::Kind::Retire, "retire record x?y"},
    };
    for (const auto& c : cases) {
        const std::optional<Mend> mend = mendOf(c.body);
        ASSERT_TRUE(mend) << c.body;
        EXPECT_EQ(mend->kind, c.kind) << c.body;
        EXPECT_EQ(mendSummary(*mend), c.summary);
        // The confirming form asks for the very same change.
        const std::optional<Mend> again = mendOf(bodyOf(mendFields(*mend)));
        ASSERT_TRUE(again) << c.body;
        EXPECT_EQ(mendSummary(*again), c.summary);
        // Equal summaries are not enough, since a summary hides control characters: "x\ny" reads
        // "x?y", as a record with another control in that place could. The fields hold the raw
        // values.
        EXPECT_EQ(mendFields(*again), mendFields(*mend));
    }
}

TEST(MendingFormTest, RefusesAnUnknownChangeOrAMissingField)
{
    // Matching is exact, so "Rename" is unknown. Levels and settings are checked here, unlike
    // record numbers: 7-8 and "yes" are refused.
    for (const char* body : {"", "change=delete&record=3", "change=Rename&record=3&name=A", "change=rename&record=3",
                             "change=rename&name=A", "change=move&record=3", "change=move&record=3&level=7-8",
                             "change=remove-entry&level=3-4", "change=reset-hall", "change=hall-setting",
                             "change=hall-setting&setting=yes", "change=fresh-start"})
        EXPECT_FALSE(mendOf(body)) << body;
}

TEST(MendingFormTest, AGivenNameIsShownWithoutControlsAndCutShort)
{
    Mend mend;
    mend.kind = Mend::Kind::Rename;
    mend.record = "1";
    mend.name = "A\x1b[31mB\nC";
    EXPECT_EQ(mendSummary(mend), "rename record 1 to \"A?[31mB?C\"");
    // Sixty letters keep the first 40 and gain three dots.
    mend.name = std::string(60, 'x');
    EXPECT_EQ(mendSummary(mend), "rename record 1 to \"" + std::string(40, 'x') + "...\"");
}

}  // namespace
}  // namespace tolvane
