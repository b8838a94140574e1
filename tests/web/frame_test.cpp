#include "web/protocol/frame.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

TEST(Frame, EncodesTheTypeByteBeforeThePayload)
{
    EXPECT_EQ(encodeFrame(FrameType::Output, "\x1b[2J"), std::string("\x02\x1b[2J"));
    EXPECT_EQ(encodeFrame(FrameType::Ended, "over"), std::string("\x03over"));
    EXPECT_EQ(encodeFrame(FrameType::Taken), std::string("\x05"));
}

struct PageCase {
    const char* name;
    std::string bytes;
    std::variant<PageFrame, FrameFault> want;
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class PageFrameDecoding : public testing::TestWithParam<PageCase> {};

TEST_P(PageFrameDecoding, TakesOnlyWhatThePageSends)
{
    const PageCase& c = GetParam();
    const auto got = decodePageFrame(c.bytes);
    ASSERT_EQ(got.index(), c.want.index());
    if (const auto* fault = std::get_if<FrameFault>(&c.want)) {
        EXPECT_EQ(std::get<FrameFault>(got), *fault);
    } else {
        const PageFrame& want = std::get<PageFrame>(c.want);
        EXPECT_EQ(std::get<PageFrame>(got).type, want.type);
        EXPECT_EQ(std::get<PageFrame>(got).payload, want.payload);
    }
}

const std::string Longest = "\x01" + std::string(MaxPageFrame - 1, 'x');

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
