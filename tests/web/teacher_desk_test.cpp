#include "web/pages/teacher_desk.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "records/player_roster.h"
#include "support/game_files.h"
#include "web/pages/class_card.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::rosterRecord;

class RosterPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tolvane-desk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    void writeRoster(const std::vector<std::string>& names)
    {
        std::ofstream roster(dir_ / PlayerRoster::FileName, std::ios::binary);
        for (const std::string& name : names) roster << rosterRecord(name, "", 0, '3');
    }

    std::vector<std::string> namesOn(std::string_view filter, std::size_t page, RosterPage* seen = nullptr)
    {
        RosterPage got = rosterPage(loadClass(dir_), filter, page);
        std::vector<std::string> names;
        for (const RosterRow& row : got.rows) {
            const std::string& name = row.record.name;
            names.push_back(std::to_string(row.number) + " " + name.substr(0, name.find_last_not_of(' ') + 1));
        }
        if (seen) *seen = std::move(got);
        return names;
    }

    fs::path dir_;
};

TEST_F(RosterPageTest, SortsByNameWithTheRetiredLastAndFiltersInAnyCase)
{
    writeRoster({"zoe", "Annie", std::string(PlayerRoster::RetiredName), "Ben", "annie", "Kofi"});
    const struct {
        const char* filter;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"2 Annie", "5 annie", "4 Ben", "6 Kofi", "1 zoe", "3 ----------"}},
        {"AN", {"2 Annie", "5 annie"}},
        {"o", {"6 Kofi", "1 zoe"}},
        {"nobody", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(namesOn(c.filter, 1), c.names) << c.filter;
}

TEST_F(RosterPageTest, ShowsAHundredAPageAndThePageAskedForWithinThoseThereAre)
{
    std::vector<std::string> names;
    for (int k = 250; k >= 1; --k) names.push_back("child" + std::to_string(1000 + k));  // in reverse
    writeRoster(names);
    const struct {
        std::size_t asked, page, rows;
        const char* first;
    } cases[] = {
        {1, 1, 100, "250 child1001"}, {2, 2, 100, "150 child1101"}, {3, 3, 50, "50 child1201"},
        {9, 3, 50, "50 child1201"},   {0, 1, 100, "250 child1001"},
    };
    for (const auto& c : cases) {
        RosterPage page;
        const std::vector<std::string> shown = namesOn("", c.asked, &page);
        EXPECT_EQ(page.page, c.page) << c.asked;
        EXPECT_EQ(page.pages, 3u);
        EXPECT_EQ(page.matching, 250u);
        ASSERT_EQ(shown.size(), c.rows) << c.asked;
        EXPECT_EQ(shown.front(), c.first) << c.asked;
    }
}

TEST_F(RosterPageTest, AClassWithoutARosterIsOneEmptyPage)
{
    RosterPage page = rosterPage(loadClass(dir_), "", 4);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(page.page, 1u);
    EXPECT_EQ(page.pages, 1u);
}

TEST(ClassCardTest, TheAddressCarriesTheCodeInItsFragment)
{
    const ClassCode code = *ClassCode::fromTyped("KQ7M4XPD");
    const struct {
        const char* host;
        bool tls;
        const char* base;
        std::optional<std::string> address;
    } cases[] = {
        {"school.example:8080", false, "", "http://school.example:8080/#code=KQ7M-4XPD"},
        {"School.Example:443", true, "/tolvane", "https://school.example/tolvane/#code=KQ7M-4XPD"},
        {"[::1]:80", false, "", "http://[::1]/#code=KQ7M-4XPD"},
        {"evil.example/x?", false, "", std::nullopt},
        {"", false, "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(classCodeAddress(c.host, c.tls, c.base, code), c.address) << c.host;
}

TEST(ClassCardTest, TheQrCodeIsAnImageOfItsOwnWithNothingFromElsewhere)
{
    const std::string svg = qrCodeSvg("http://school.example:8080/#code=KQ7M-4XPD");
    ASSERT_TRUE(svg.starts_with("<?xml"));
    EXPECT_NE(svg.find("<path fill=\"#000\" d=\"M4 4h7v1h-7z"), std::string::npos) << "the finder pattern's top row";
    for (const char* refused : {"<script", "href", "<image", "url("}) EXPECT_EQ(svg.find(refused), std::string::npos);
    EXPECT_EQ(qrCodeSvg(std::string(8000, 'x')), "") << "too long for any QR code";
}

}  // namespace
}  // namespace tolvane
