#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "game/game_driver.h"
#include "support/game_files.h"
#include "support/scripted_console.h"

namespace tolvane {
namespace {

using testing::coloursAre;
using testing::padded;
using Rows = std::vector<std::string>;

const std::string HitAnyKey = "Hit any key to return to system";

// A console whose first poll fails as a full disk does in the middle of a screen, with
// the cursor where that screen left it. The title screen is drawn by then.
class FailingConsole final : public Console {
public:
    FailingConsole(int row, int column, bool interactive) : row_(row), column_(column)
    {
        inner_.setInteractive(interactive);
        inner_.key('k');  // the report's key
    }

    TextScreen& screen() override { return inner_.screen(); }
    GameClock& clock() override { return inner_.clock(); }
    ChanceSource& chance() override { return inner_.chance(); }
    bool interactive() const override { return inner_.interactive(); }
    void pause() override { inner_.pause(); }
    void awaitAcknowledgement(const std::function<void()>& onceAwaiting) override
    {
        inner_.awaitAcknowledgement(onceAwaiting);
    }
    [[noreturn]] void replaceProcess(const std::string& path) override { inner_.replaceProcess(path); }

    KeyPress poll() override
    {
        if (!before_.empty())
            return inner_.poll();
        screen().locate(row_, column_);
        for (int r = 1; r <= TextScreen::Rows; ++r)
            before_.push_back(inner_.row(r));
        const RunTimeError error(ErrorCode::DiskFull);
        message_ = "Disk full in module BRENNOX  at address " + error.address();
        throw error;
    }

    const Rows& before() const { return before_; }
    const std::string& message() const { return message_; }
    Rows rows() const
    {
        Rows rows;
        for (int r = 1; r <= TextScreen::Rows; ++r)
            rows.push_back(inner_.row(r));
        return rows;
    }

private:
    testing::ScriptedConsole inner_;
    int row_;
    int column_;
    Rows before_;
    std::string message_;
};

// The screen moved up by `lines` rows, blank rows coming in at the bottom.
Rows scrolled(const Rows& before, int lines)
{
    Rows rows(before.begin() + lines, before.end());
    rows.resize(before.size(), std::string(80, ' '));
    return rows;
}

struct ColourAt {
    int row;
    int first;
    int last;
    int foreground;
    int background;
};

struct ReportCase {
    const char* name;
    int row;  // the cursor when the failure comes
    int column;
    bool interactive;
    // The screen after the report, from the screen before it and the message line.
    Rows (*after)(const Rows& before, const std::string& message);
    // The report's letters keep the colours of their cells: the title's, never the
    // 0 on 0 in force when its key wait fails.
    std::vector<ColourAt> colours;
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class RunTimeReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(RunTimeReport, IsWrittenAsATerminalWritesInTheColoursOfTheCells)
{
    const ReportCase& c = GetParam();
    FailingConsole console(c.row, c.column, c.interactive);
    GameDriver driver(console);
    EXPECT_EQ(driver.run(), 255);
    EXPECT_EQ(driver.failure(), "Disk full");
    EXPECT_EQ(console.rows(), c.after(console.before(), console.message()));
    for (const ColourAt& at : c.colours)
        EXPECT_TRUE(coloursAre(console.screen(), at.row, at.first, at.last, at.foreground, at.background))
            << "row " << at.row;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunTimeReport,
    ::testing::Values(
        // From the row below the cursor; nothing scrolls.
        ReportCase{"mid_screen", 12, 40, false,
                   [](const Rows& before, const std::string& message) {
                       Rows rows = before;
                       rows[12] = padded(message, 80);
                       return rows;
                   },
                   {{13, 1, 80, 7, 0}}},
        // Row 25 takes the message over its prompt; the next break moves all 25 rows up.
        ReportCase{"from_row_24", 24, 5, false,
                   [](const Rows& before, const std::string& message) {
                       Rows rows = before;
                       rows[24].replace(0, message.size(), message);
                       return scrolled(rows, 1);
                   },
                   {{24, 1, 28, 7, 0}, {24, 29, 49, 6, 0}, {25, 1, 80, 7, 0}}},
        // Every break on row 25 moves the whole screen up, row 25 included.
        ReportCase{"from_row_25_with_the_key_wait", 25, 51, true,
                   [](const Rows& before, const std::string& message) {
                       Rows rows = scrolled(before, 4);
                       rows[21] = padded(message, 80);
                       rows[23] = padded(HitAnyKey, 80);
                       return rows;
                   },
                   {{22, 1, 80, 7, 0}, {24, 1, 80, 7, 0}, {25, 1, 80, 7, 0}}}));

}  // namespace
}  // namespace tolvane
