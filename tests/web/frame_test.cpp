/*
 * Checks the frames that server and page exchange: one type byte, then the payload as it is. The
 * first test compares the server's type numbers with the table in play.js and encodes a frame of
 * each type. The decoding cases then go the other way, giving bytes as the page might send them
 * and expecting a frame or a fault. Of the types, the page may send just Input and Redraw; the
 * others are unknown in that direction.
 */
#include "web/protocol/frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace tolvane {
namespace {

// The page's own table of frame types, read from play.js, must be the server's: a type
// renumbered on one side only leaves games that never draw or never hear a key.
TEST(Frame, TheServerAndThePageNumberTheTypesAlike)
{
    std::ifstream script(std::string(TOLVANE_PAGE_SOURCES) + "/play.js");
    const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    const std::size_t table = text.find("const Frame = {");
    // Stops the test here, because substr with npos as its start would throw. A script that could
    // not be opened ends here too, since its text is empty.
    ASSERT_NE(table, std::string::npos) << "play.js names no frame types";
    // Cut at the first closing brace, so that a matching entry elsewhere in the script does not
    // count.
    const std::string page = text.substr(table, text.find('}', table) - table);
    const std::pair<const char*, FrameType> types[] = {
        {"Input", FrameType::Input},     {"Output", FrameType::Output}, {"Ended", FrameType::Ended},
        {"Refused", FrameType::Refused}, {"Taken", FrameType::Taken},   {"Redraw", FrameType::Redraw},
    };
    for (const auto& [name, type] : types) {
        char entry[32];
        // The spelling in play.js must match to the letter: one blank after the colon and two
        // lower-case hex digits, as in "Input: 0x01".
        std::snprintf(entry, sizeof entry, "%s: 0x%02x", name, unsigned(type));
        EXPECT_NE(page.find(entry), std::string::npos) << entry << " is not in: " << page;
        // Whatever bytes the game writes go out as they are, after the type alone.
        const std::string bytes("\0\xff\x1b[2J", 6);
        EXPECT_EQ(encodeFrame(type, bytes), std::string(1, char(type)) + bytes) << name;
    }
}

struct PageCase {
    const char* name;
    std::string bytes;
    // Which of the two the variant holds is part of what is expected.
    std::variant<PageFrame, FrameFault> want;
};

// Lets a failing case be shown by its name instead of its raw bytes. It must stay in the namespace
// of PageCase for gtest to find it.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class PageFrameDecoding : public testing::TestWithParam<PageCase> {};

TEST_P(PageFrameDecoding, TakesOnlyWhatThePageSends)
{
    const PageCase& c = GetParam();
    const auto got = decodePageFrame(c.bytes);
    // Must stop the test on a mismatch, as std::get below would throw on the other alternative.
    ASSERT_EQ(got.index(), c.want.index());
    if (const auto* fault = std::get_if<FrameFault>(&c.want)) {
        EXPECT_EQ(std::get<FrameFault>(got), *fault);
    } else {
        const PageFrame& want = std::get<PageFrame>(c.want);
        EXPECT_EQ(std::get<PageFrame>(got).type, want.type);
        EXPECT_EQ(std::get<PageFrame>(got).payload, want.payload);
    }
}

// The limit counts the type byte, so the payload is one byte shorter than MaxPageFrame.
const std::string Longest = "\x01" + std::string(MaxPageFrame - 1, 'x');

// The first literal is written in two parts because a hex escape takes every hex digit after it:
// "\x0112" would be one character, not a type byte followed by 12.
INSTANTIATE_TEST_SUITE_P(
    Frames, PageFrameDecoding,
    testing::Values(PageCase{"input", std::string("\x01" "12\r"), PageFrame{FrameType::Input, "12\r"}},
                    PageCase{"input_with_nul", std::string("\x01\0a", 3), PageFrame{FrameType::Input, std::string_view("\0a", 2)}},
                    PageCase{"empty_input", "\x01", PageFrame{FrameType::Input, ""}},
                    PageCase{"redraw", "\x06", PageFrame{FrameType::Redraw, ""}},
                    PageCase{"longest", Longest, PageFrame{FrameType::Input, std::string_view(Longest).substr(1)}},
                    PageCase{"one_byte_over", Longest + "x", FrameFault::TooLong},
                    PageCase{"nothing", "", FrameFault::Empty},
                    PageCase{"output_from_the_page", "\x02hi", FrameFault::UnknownType},
                    PageCase{"ended_from_the_page", "\x03over", FrameFault::UnknownType},
                    PageCase{"type_zero", std::string("\0", 1), FrameFault::UnknownType},
                    PageCase{"type_ff", "\xff", FrameFault::UnknownType}));

}  // namespace
}  // namespace tolvane
