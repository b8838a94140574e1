/*
 * Drives RecordFile against real files and checks both the bytes left on disk and the errors
 * raised. Data goes from setField into one record-sized buffer and from there to the file through
 * writeRecord or writeChanges; readRecord fills the same buffer, which fieldText and buffer then
 * show. A failure arrives as a thrown RunTimeError, which the tests turn into an error code or a
 * diagnosis text to compare. Several tests change state of the whole process, such as resource
 * limits, a signal's handling or the working directory, so saved limits are put back before the
 * outcome is compared.
 */
#include "records/record_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/run_time_error.h"
#include "scratch_dir.h"

namespace tolvane {
namespace {

using testing::ScratchDir;

// The record length equals the sum of the widths in RosterLayout, 30 + 175 + 6 + 1 = 212, so no
// byte of a record lies outside a field. Literal numbers in the tests below, such as 27, 124 and
// 1.4150944, follow from these widths and must change with them.
constexpr int L = 212;
const FieldLayout RosterLayout{30, 175, 6, 1};

// Gives the code of a RunTimeError, or nullopt when the operation ends normally. The operation's
// own result is dropped, so an open that returns false counts as no failure here. An exception of
// another type passes through and fails the test.
template <class Operation>
std::optional<ErrorCode> failureOf(Operation operation)
{
    try {
        operation();
    } catch (const RunTimeError& error) {
        return error.code();
    }
    return std::nullopt;
}

// Takes ints because a value such as 0xE1 in braces would be a narrowing error where char is
// signed. Zero bytes are kept, which a string built from a plain literal would lose from the first
// zero on.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

using RecordFileTest = ScratchDir;

TEST_F(RecordFileTest, MissingFileIsCreatedEmpty)
{
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(sizeOf("data.rec"), 0);
    EXPECT_EQ(file.recordCount(), 0.0f);

    // Record 1 lies past the end of an empty file. Reading it is no error: the buffer becomes 212
    // zero bytes, and the score field decodes to 0 because four zero bytes are the single 0.0.
    file.readRecord(1);
    EXPECT_EQ(file.buffer(), std::string(L, '\0'));
    EXPECT_EQ(file.fieldText(1), std::string(30, '\0'));
    EXPECT_EQ(decodeSingle(file.fieldText(3)), 0.0f);
}

TEST_F(RecordFileTest, OpenThatRefusesToCreateLeavesAMissingFileMissing)
{
    constexpr auto Refuse = RecordFile::WhenMissing::Refuse;
    RecordFile file;
    // A file is already open here, so the refused open that follows also shows that the earlier
    // file does not stay open behind a false result.
    ASSERT_TRUE(file.open("other.rec", L, RosterLayout));
    EXPECT_FALSE(file.open("data.rec", L, RosterLayout, Refuse));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(sizeOf("data.rec"), -1);
    // With Refuse, a missing directory gives false just as a missing file does. With the default
    // mode the same path throws PathNotFound, as VanishedDirectoryIsPathNotFound checks.
    EXPECT_FALSE(file.open("missing/data.rec", L, RosterLayout, Refuse));

    writeBytes("data.rec", std::string(L + 3, 'A'));
    ASSERT_TRUE(file.open("data.rec", L, RosterLayout, Refuse));
    EXPECT_EQ(file.byteCount(), L + 3);
    file.readRecord(1);
    EXPECT_EQ(file.buffer(), std::string(L, 'A'));

    // Something that exists but is no file must throw even under Refuse, since false stands for a
    // missing path.
    ASSERT_EQ(::mkdir("folder.rec", 0755), 0);
    EXPECT_EQ(failureOf([&] { file.open("folder.rec", L, RosterLayout, Refuse); }),
              ErrorCode::PathFileAccessError);
}

TEST_F(RecordFileTest, IncompleteLastRecordIsCompletedWithZeroBytes)
{
    std::string content;
    // The values run from 1 to 251, so no content byte can be mistaken for zero padding. The cycle
    // of 251 differs from the record length, so neighbouring records differ: record 1 starts with
    // 1, record 2 with 212 % 251 + 1 = 213.
    for (int i = 0; i < 300; ++i)
        content.push_back(static_cast<char>(i % 251 + 1));
    writeBytes("data.rec", content);

    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    // The count is a fraction when the last record is incomplete: 300 / 212 = 1.4150944. Record 2
    // then has 300 - 212 = 88 bytes in the file and 124 zero bytes to complete it.
    EXPECT_EQ(file.recordCount(), 1.4150944f);
    EXPECT_EQ(file.recordCount(), static_cast<float>(300.0 / 212.0));

    file.readRecord(1);  // a buffer full of non-zero bytes, which the next read must not leave behind
    EXPECT_EQ(file.buffer(), content.substr(0, L));
    file.readRecord(2);
    EXPECT_EQ(file.buffer(), content.substr(L) + std::string(124, '\0'));
    file.readRecord(3);
    EXPECT_EQ(file.buffer(), std::string(L, '\0'));
}

TEST_F(RecordFileTest, ABlockReadGivesTheRecordsAsReadRecordGivesEach)
{
    std::string content;
    for (int i = 0; i < 3 * L + 88; ++i)
        content.push_back(static_cast<char>(i % 251 + 1));
    writeBytes("data.rec", content);
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    file.readRecord(1);

    std::string block(7, 'q');  // what the block held before goes
    file.readRecords(2, 4, block);
    // The file holds 3 * 212 + 88 = 724 bytes, of which 512 follow record 1. Four records need 848
    // bytes, so 336 zeros are added: 124 complete record 4, and 212 stand for record 5, which is
    // wholly past the end.
    EXPECT_EQ(block, content.substr(L) + std::string(4 * L - (content.size() - L), '\0'));
    EXPECT_EQ(file.buffer(), content.substr(0, L));  // the record buffer keeps its record
    file.readRecords(1, 1, block);
    EXPECT_EQ(block, content.substr(0, L));
    file.readRecords(9, 2, block);
    EXPECT_EQ(block, std::string(2 * L, '\0'));
    // A count of zero is valid and empties the block rather than leaving the previous records in
    // it.
    file.readRecords(1, 0, block);
    EXPECT_EQ(block, "");
}

TEST_F(RecordFileTest, ABlockReadRefusesTheRecordNumbersThatReadRecordRefuses)
{
    // Record n starts at byte (n - 1) * 212. The division gives 10129639, so lastValid is 10129640
    // and starts at 2147483468; the next record would start at 2147483680, above the 32-bit
    // maximum of 2147483647.
    constexpr std::int32_t lastValid = std::numeric_limits<std::int32_t>::max() / L + 1;
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    RecordFile file;
    std::string block;
    EXPECT_EQ(failureOf([&] { file.readRecords(1, 1, block); }), ErrorCode::PathFileAccessError);
    file.open("data.rec", L, RosterLayout);
    using Run = std::pair<std::int32_t, std::int32_t>;  // first record, count
    // Both ends of a run must be valid. {-3, 5} ends on record 1 but starts below it, and
    // {lastValid, 2} starts validly but ends one too far. In the last two runs the number of the
    // final record does not fit in 32 bits, so a check that simply added would overflow.
    for (Run run : {Run{0, 1}, Run{-3, 5}, Run{lastValid, 2}, Run{highest, 2}, Run{2, highest}})
        EXPECT_EQ(failureOf([&] { file.readRecords(run.first, run.second, block); }),
                  ErrorCode::BadRecordNumber)
            << run.first << " " << run.second;
    EXPECT_EQ(failureOf([&] { file.readRecords(lastValid - 1, 2, block); }), std::nullopt);
}

TEST_F(RecordFileTest, EveryByteValueIsStoredUnchanged)
{
    std::string all;
    for (int value = 0; value < 256; ++value)
        all.push_back(static_cast<char>(value));
    RecordFile file;
    file.open("data.rec", 256, {256});
    file.setField(1, all);
    file.writeRecord(2);
    // Fills the buffer with spaces, so that the comparison after the read can succeed only with
    // bytes that came from the file.
    file.setField(1, "");
    file.readRecord(2);
    EXPECT_EQ(file.fieldText(1), all);
    // Record 2 was written to an empty file, so the 256 bytes of record 1 before it are a gap that
    // reads as zeros.
    EXPECT_EQ(readBytes("data.rec"), std::string(256, '\0') + all);
}

TEST_F(RecordFileTest, WritingTheRecordAfterTheLastGrowsTheFile)
{
    writeBytes("data.rec", std::string(2 * L, 'a'));
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    EXPECT_EQ(file.recordCount(), 2.0f);
    // The buffer is not tied to the record it was read from: record 2 is loaded, changed in its
    // first field and written as record 3. The 182 bytes after that field are carried over, and
    // record 2 keeps its own content in the file.
    file.readRecord(2);
    file.setField(1, "Zed");
    file.writeRecord(3);
    EXPECT_EQ(file.recordCount(), 3.0f);
    EXPECT_EQ(readBytes("data.rec"), std::string(2 * L, 'a') + "Zed" + std::string(27, ' ') +
                                         std::string(L - 30, 'a'));
}

// A change goes back in one transfer from its first to its last changed byte, so a
// kill cannot come between its parts: the bytes outside that span stay as the file
// has them.
TEST_F(RecordFileTest, WritingTheChangesWritesFromTheFirstToTheLastChangedByte)
{
    writeBytes("r.dat", std::string(2 * L, 'a'));
    RecordFile file;
    file.open("r.dat", L, RosterLayout);
    file.readRecord(2);
    // A copy of the record as read, since setField changes the buffer itself. writeChanges
    // compares the buffer with this copy to find the span to write.
    std::string before = file.buffer();
    // Field 2 changes in its first three bytes and field 3 in all six, so the span runs from
    // offset 30 to 210. The 172 unchanged bytes between the two changes are written along with it.
    file.setField(2, "bbb" + std::string(172, 'a'));
    file.setField(3, "cccccc");
    // Another program changes the bytes on either side of the span: they stay.
    {
        RecordFile other;
        other.open("r.dat", L, RosterLayout);
        other.readRecord(2);
        other.setField(1, "z" + std::string(29, 'a'));
        other.setField(4, "y");
        // This write lands after `file` read the record and touches offsets 0 and 211, just
        // outside the span. Had writeChanges put back the whole record, "z" and "y" would be
        // overwritten with the old 'a' bytes.
        other.writeRecord(2);
    }
    EXPECT_TRUE(file.writeChanges(2, before));
    EXPECT_EQ(readBytes("r.dat"), std::string(L, 'a') + "z" + std::string(29, 'a') + "bbb" +
                                      std::string(172, 'a') + "cccccc" + "y");
    // Comparing the buffer with itself finds no difference, and false reports that there was
    // nothing to write.
    EXPECT_FALSE(file.writeChanges(2, file.buffer()));
}

TEST_F(RecordFileTest, CountFollowsTheFileAsOthersChangeIt)
{
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    EXPECT_EQ(file.recordCount(), 0.0f);
    writeBytes("data.rec", std::string(L + 106, 'x'));
    // The count comes from the file's present size, not from its size at open: 212 + 106 = 318
    // bytes are 1.5 records.
    EXPECT_EQ(file.recordCount(), 1.5f);
}

TEST_F(RecordFileTest, FieldsLieEndToEndOverTheBuffer)
{
    FieldLayout layout{30, 175, 6, 1};
    EXPECT_EQ(layout.count(), 4);
    EXPECT_EQ(layout.offset(1), 0);
    // Fields are numbered from 1 and offsets from 0, so field 3 starts after the first two widths,
    // 30 + 175 = 205, and field 4 at 205 + 6 = 211, the last byte of the record.
    EXPECT_EQ(layout.offset(3), 205);
    EXPECT_EQ(layout.offset(4), 211);
    EXPECT_EQ(layout.width(2), 175);
    EXPECT_EQ(layout.total(), L);
    EXPECT_EQ(FieldLayout().total(), 0);
}

struct SetFieldCase {
    std::string text;
    // What the 8-byte middle field must hold afterwards, so this text has exactly 8 characters in
    // each case.
    std::string stored;
};

void PrintTo(const SetFieldCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }

// ScratchDir is already a test fixture, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SetFieldTest : public ScratchDir, public ::testing::WithParamInterface<SetFieldCase> {};

TEST_P(SetFieldTest, PadsWithSpacesAndCutsToTheWidth)
{
    RecordFile file;
    file.open("data.rec", 12, {2, 8, 2});
    // The outer fields act as markers on both sides: a text that ran past the middle field's 8
    // bytes, or padding that did, would show up in the buffer.
    file.setField(1, "<<");
    file.setField(3, ">>");
    file.setField(2, GetParam().text);
    EXPECT_EQ(file.fieldText(2), GetParam().stored);
    EXPECT_EQ(file.buffer(), "<<" + GetParam().stored + ">>");
}

INSTANTIATE_TEST_SUITE_P(Texts, SetFieldTest,
                         ::testing::Values(SetFieldCase{"abc", "abc     "},
                                           SetFieldCase{"", "        "},
                                           SetFieldCase{"exactly8", "exactly8"},
                                           SetFieldCase{"much too long", "much too"},
                                           SetFieldCase{std::string("a\0b", 3), std::string("a\0b     ", 8)}));

TEST_F(RecordFileTest, FieldsAreViewsOfTheBuffer)
{
    writeBytes("data.rec", std::string(30, 'A') + std::string(182, 'B') + std::string(30, 'C'));
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    file.readRecord(2);
    EXPECT_EQ(file.fieldText(1), std::string(30, 'C'));
    // The file has 242 bytes, so record 2 gets 30 from the file and the rest as zeros. An
    // untouched field past the end thus holds zero bytes, while a field set to a short text is
    // padded with spaces.
    EXPECT_EQ(file.fieldText(2), std::string(175, '\0'));
    file.setField(4, "5");
    EXPECT_EQ(file.buffer().back(), '5');
}

struct SingleCase {
    float value;
    std::string encoded;
};

void PrintTo(const SingleCase& c, std::ostream* out) { *out << c.value; }

class SingleTest : public ::testing::TestWithParam<SingleCase> {};

// Shows the byte order and that decoding uses the first four bytes. For example, 450 is 0x43E10000
// as a binary32 and is stored as 00 00 E1 43. The two trailing spaces stand for the padding of a
// 6-byte field and must not affect the value.
TEST_P(SingleTest, EncodesLittleEndianBinary32)
{
    EXPECT_EQ(encodeSingle(GetParam().value), GetParam().encoded);
    EXPECT_EQ(decodeSingle(GetParam().encoded), GetParam().value);
    EXPECT_EQ(decodeSingle(GetParam().encoded + "  "), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, SingleTest,
                         ::testing::Values(SingleCase{0.0f, bytes({0x00, 0x00, 0x00, 0x00})},
                                           SingleCase{450.0f, bytes({0x00, 0x00, 0xE1, 0x43})},
                                           SingleCase{500.0f, bytes({0x00, 0x00, 0xFA, 0x43})},
                                           SingleCase{1000.0f, bytes({0x00, 0x00, 0x7A, 0x44})},
                                           SingleCase{-1.5f, bytes({0x00, 0x00, 0xC0, 0xBF})},
                                           SingleCase{1.0e30f, bytes({0xCA, 0xF2, 0x49, 0x71})}));

// Any bytes may stand in a score field, so decoding must accept them all: NaNs, one of which must
// keep its exact bits through a round trip, and an infinity. A text shorter than four bytes
// decodes as if zero bytes followed it.
TEST(SingleDecodeTest, OddBitPatternsDecodeWithoutHarm)
{
    EXPECT_TRUE(std::isnan(decodeSingle(bytes({0x01, 0x00, 0x80, 0x7F}))));
    EXPECT_EQ(encodeSingle(decodeSingle(bytes({0x01, 0x00, 0xC0, 0x7F}))), bytes({0x01, 0x00, 0xC0, 0x7F}));
    EXPECT_EQ(decodeSingle(bytes({0x00, 0x00, 0x80, 0xFF})), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(decodeSingle("\xE1"), decodeSingle(bytes({0xE1, 0, 0, 0})));
}

TEST_F(RecordFileTest, ScoreFieldHoldsTheSingleAndTwoSpaces)
{
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    file.setField(3, encodeSingle(450));
    EXPECT_EQ(file.fieldText(3), bytes({0x00, 0x00, 0xE1, 0x43, 0x20, 0x20}));
    EXPECT_EQ(decodeSingle(file.fieldText(3)), 450.0f);
}

struct RoundingCase {
    double value;
    std::int32_t number;
};

// The default of six digits would print 2.4999999 as 2.5, which makes two cases look alike in a
// failure message.
void PrintTo(const RoundingCase& c, std::ostream* out) { *out << std::setprecision(12) << c.value; }

class RecordNumberTest : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(RecordNumberTest, RoundsToNearestAndHalvesToEven)
{
    EXPECT_EQ(recordNumberOf(GetParam().value), GetParam().number) << GetParam().value;
}

// Halves go to the even neighbour, 2.5 to 2 but 3.5 to 4. Values beyond 32 bits stop at the
// nearest limit instead of overflowing, and NaN gives 0, which readRecord and writeRecord refuse.
// 2147483646.5 needs the full precision of a double: as a float it would be 2147483648 and end at
// the maximum.
INSTANTIATE_TEST_SUITE_P(
    Values, RecordNumberTest,
    ::testing::Values(RoundingCase{1.0, 1}, RoundingCase{2.4150944, 2}, RoundingCase{2.5, 2},
                      RoundingCase{3.5, 4}, RoundingCase{1.5, 2}, RoundingCase{0.5, 0},
                      RoundingCase{2.7075472, 3}, RoundingCase{2.4999999, 2}, RoundingCase{-0.5, 0},
                      RoundingCase{-1.5, -2}, RoundingCase{-2.6, -3}, RoundingCase{2147483646.5, 2147483646},
                      RoundingCase{1e12, std::numeric_limits<std::int32_t>::max()},
                      RoundingCase{-1e12, std::numeric_limits<std::int32_t>::min()},
                      RoundingCase{std::nan(""), 0}));

TEST_F(RecordFileTest, RecordNumbersOutsideTheFileRangeAreRefused)
{
    // The last record whose offset still fits in 32 bits.
    constexpr std::int32_t lastValid = std::numeric_limits<std::int32_t>::max() / L + 1;
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    for (std::int32_t number : {0, -1, std::numeric_limits<std::int32_t>::min(), lastValid + 1,
                                std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(failureOf([&] { file.readRecord(number); }), ErrorCode::BadRecordNumber) << number;
        EXPECT_EQ(failureOf([&] { file.writeRecord(number); }), ErrorCode::BadRecordNumber) << number;
    }
    EXPECT_EQ(failureOf([&] { file.readRecord(lastValid); }), std::nullopt);
    EXPECT_EQ(file.buffer(), std::string(L, '\0'));
    // Neither the refused writes nor the read far past the end made the file grow.
    EXPECT_EQ(sizeOf("data.rec"), 0);
}

TEST_F(RecordFileTest, ErrorNamesThePlaceOfTheFailingCall)
{
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    unsigned callLine = 0;
    try {
        callLine = __LINE__ + 1;
        file.readRecord(0);
        FAIL() << "no error";
    } catch (const RunTimeError& error) {
        char offset[8];
        std::snprintf(offset, sizeof offset, ":%04X", callLine);
        EXPECT_EQ(error.message(), "Bad record number");
        EXPECT_TRUE(error.address().ends_with(offset)) << error.address();
    }
}

TEST_F(RecordFileTest, CloseWithoutOpenDoesNothing)
{
    RecordFile file;
    file.close();
    file.open("data.rec", L, RosterLayout);
    file.close();
    file.close();
    EXPECT_FALSE(file.isOpen());
    // A closed file is reported as an access error although the record number is valid; closing
    // twice, or before any open, changes nothing.
    EXPECT_EQ(failureOf([&] { file.readRecord(1); }), ErrorCode::PathFileAccessError);
    EXPECT_EQ(failureOf([&] { file.writeRecord(1); }), ErrorCode::PathFileAccessError);
}

TEST_F(RecordFileTest, OpeningAgainStartsOverOnTheNewFile)
{
    writeBytes("one.rec", std::string(L, '1'));
    writeBytes("two.rec", std::string(66, '2'));
    RecordFile file;
    file.open("one.rec", L, RosterLayout);
    file.readRecord(1);
    // No close comes first. The second open replaces the file, the record length and the layout
    // together: 66 bytes count as 1.0 record only with the new length.
    file.open("two.rec", 66, {50, 6, 10});
    EXPECT_EQ(file.recordCount(), 1.0f);
    file.readRecord(1);
    EXPECT_EQ(file.buffer(), std::string(66, '2'));
}

// A file-size limit stands for the full disk: the write past it is refused (EFBIG).
TEST_F(RecordFileTest, FullDiskFailsTheWriteWithDiskFull)
{
    RecordFile file;
    file.open("data.rec", L, RosterLayout);
    file.setField(1, "Ann");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit also raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write returns EFBIG instead. Only the soft limit is lowered below, so it
    // can be raised again without privileges.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    // The result is kept and compared after the limit is back, since the limit applies to any file
    // this process writes, including a test report.
    auto failure = failureOf([&] { file.writeRecord(1); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failure, ErrorCode::DiskFull);
}

// What another user may put in a record file's place: each is refused, and the open
// writes nothing anywhere, whether it may create the file or not.
struct PlacedThing {
    const char* name;
    // Returns void because ASSERT_EQ inside it needs that; a failed assertion leaves the lambda
    // but not the test that called it.
    std::function<void()> place;  // puts the thing at data.rec
    std::string diagnosis;
};

void PrintTo(const PlacedThing& thing, std::ostream* out)
{
    *out << thing.name;
}

class RecordFilePlaceTest : public RecordFileTest, public ::testing::WithParamInterface<PlacedThing> {};

TEST_P(RecordFilePlaceTest, IsRefusedAndNothingIsWritten)
{
    writeBytes("essay.txt", "my essay");
    GetParam().place();
    // The thing stays in place through all four combinations. A dangling link must throw under
    // Refuse too, although following it would find nothing, and a FIFO must be refused without
    // waiting for a writer, as a plain blocking open for reading would.
    for (auto missing : {RecordFile::WhenMissing::Create, RecordFile::WhenMissing::Refuse}) {
        for (auto access : {RecordFile::Access::ReadWrite, RecordFile::Access::ReadOnly}) {
            RecordFile file;
            // Stays as it is when open returns without throwing, whether with true or false, so
            // either outcome fails the comparison below.
            std::string diagnosis = "opened";
            try {
                file.open("data.rec", L, RosterLayout, missing, access);
            } catch (const RunTimeError& error) {
                EXPECT_EQ(error.code(), ErrorCode::PathFileAccessError);
                diagnosis = error.diagnosis();
            }
            EXPECT_EQ(diagnosis, GetParam().diagnosis);
            EXPECT_FALSE(file.isOpen());
        }
    }
    EXPECT_EQ(readBytes("essay.txt"), "my essay");
    EXPECT_EQ(sizeOf("elsewhere.txt"), -1) << "a dangling link's target was made";
}

INSTANTIATE_TEST_SUITE_P(
    Things, RecordFilePlaceTest,
    ::testing::Values(
        PlacedThing{"link_to_a_file", [] { ASSERT_EQ(::symlink("essay.txt", "data.rec"), 0); },
                    "data.rec: not used: a symbolic link, not a regular file"},
        PlacedThing{"dangling_link", [] { ASSERT_EQ(::symlink("elsewhere.txt", "data.rec"), 0); },
                    "data.rec: not used: a symbolic link, not a regular file"},
        PlacedThing{"link_to_a_device", [] { ASSERT_EQ(::symlink("/dev/zero", "data.rec"), 0); },
                    "data.rec: not used: a symbolic link, not a regular file"},
        PlacedThing{"fifo", [] { ASSERT_EQ(::mkfifo("data.rec", 0666), 0); },
                    "data.rec: not used: a FIFO, not a regular file"},
        PlacedThing{"hard_link", [] { ASSERT_EQ(::link("essay.txt", "data.rec"), 0); },
                    "data.rec: not used: a file with more than one name (a hard link)"}));

// A running program's file refuses writing even to the superuser, so this runs as root
// too: a copy of a program that waits, started from the file itself.
TEST_F(RecordFileTest, FileHeldByARunningProgramOpensReadOnlyAndRefusesWritesAsPermissionDenied)
{
    writeBytes("data.rec", readBytes("/bin/sleep"));
    ASSERT_EQ(::chmod("data.rec", 0755), 0);
    // The child replaces itself with the copied program, which sleeps for 30 seconds and so ends
    // by itself even if it is not killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("./data.rec", "data.rec", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int probe = -1;
    // Until the child's exec has happened, the file still opens for writing, so the probe is
    // closed and repeated every 2 ms, for about a second at most. If the program never starts,
    // probe stays non-negative and the test is skipped.
    for (int tries = 0; tries < 500; ++tries) {  // until the program runs from the file
        probe = ::open("data.rec", O_RDWR | O_CLOEXEC);
        if (probe < 0)
            break;
        ::close(probe);
        ::usleep(2000);
    }
    // Saved at once, because reading the file next may overwrite errno.
    const int probeError = errno;
    std::string head = readBytes("data.rec").substr(0, L);
    std::optional<ErrorCode> written;
    std::string buffer;
    // Runs while the child is still alive, as the refusal ends with it. The outcomes are stored
    // and compared after the child has been killed and reaped.
    if (probe < 0 && probeError == ETXTBSY) {
        RecordFile file;
        file.open("data.rec", L, RosterLayout);
        file.readRecord(1);
        buffer = file.buffer();
        written = failureOf([&] { file.writeRecord(1); });
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (probe >= 0 || probeError != ETXTBSY)
        GTEST_SKIP() << "this system lets a running program's file be opened for writing";
    EXPECT_EQ(buffer, head);
    EXPECT_EQ(written, ErrorCode::PermissionDenied);
}

TEST_F(RecordFileTest, DirectoryInPlaceOfTheFileIsAnAccessError)
{
    ASSERT_EQ(::mkdir("data.rec", 0755), 0);
    RecordFile file;
    EXPECT_EQ(failureOf([&] { file.open("data.rec", L, RosterLayout); }), ErrorCode::PathFileAccessError);
    EXPECT_FALSE(file.isOpen());
}

TEST_F(RecordFileTest, VanishedDirectoryIsPathNotFound)
{
    ASSERT_EQ(::mkdir("gone", 0755), 0);
    // The process stands inside the directory when it is removed. Even a bare file name then has
    // no directory to be created in, so the error concerns the path rather than the file.
    ASSERT_EQ(::chdir("gone"), 0);
    ASSERT_EQ(::rmdir((dir() / "gone").c_str()), 0);
    RecordFile file;
    EXPECT_EQ(failureOf([&] { file.open("data.rec", L, RosterLayout); }), ErrorCode::PathNotFound);
    EXPECT_EQ(failureOf([&] { file.open("missing/data.rec", L, RosterLayout); }), ErrorCode::PathNotFound);
}

TEST_F(RecordFileTest, NoDescriptorLeftIsTooManyFiles)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest unused descriptor number. With that number as the limit, all
    // permitted descriptors are in use: if 0 to 2 are open, dup gives 3, and a limit of 3 allows
    // just 0 to 2.
    int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // UBSan's type check takes a pipe the first time it meets a type; meeting RunTimeError
    // here first leaves it nothing to ask for while no descriptor is left.
    RecordFile file;
    ASSERT_EQ(failureOf([&] { file.open("missing/data.rec", L, RosterLayout); }), ErrorCode::PathNotFound);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto failure = failureOf([&] { file.open("data.rec", L, RosterLayout); });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(failure, ErrorCode::TooManyFiles);
}

// Runs `check` where permission bits refuse: as the user "nobody" in a child process
// when the tests run as the superuser. Gives what `check` found wrong, empty if nothing.
template <class Check>
std::string unprivileged(Check check)
{
    // An exception cannot cross from the child to the parent, so it becomes text here. For the
    // same reason `check` reports through its result: a failed EXPECT in the child would not reach
    // the parent's test.
    auto run = [&]() -> std::string {
        try {
            return check();
        } catch (const RunTimeError& error) {
            return error.message();
        }
    };
    if (::geteuid() != 0)
        return run();
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child process";
    if (child == 0) {
        ::close(channel[0]);
        // The order matters: once setuid has given up the superuser's rights, the groups can no
        // longer be changed. If any step fails, `check` does not run, as its result would mean
        // nothing with the wrong rights.
        std::string found = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0
                                ? run()
                                : "cannot become nobody";
        if (found.empty())
            found = "ok";
        [[maybe_unused]] auto written = ::write(channel[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string found;
    char chunk[256];
    // Reads until end of file, which arrives because the parent has closed its own writing end.
    // Waiting for the child comes afterwards, so a long message cannot block the child on a full
    // pipe while the parent waits for it.
    for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;)
        found.append(chunk, std::size_t(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process failed";
    return found == "ok" ? "" : found;
}

TEST_F(RecordFileTest, FailuresNameTheFileAndTheSystemsReason)
{
    auto diagnosisOf = [](auto operation) -> std::string {
        try {
            operation();
        } catch (const RunTimeError& error) {
            return error.diagnosis();
        }
        return "no failure";
    };
    ASSERT_EQ(::mkdir("folder.rec", 0755), 0);
    RecordFile file;
    EXPECT_EQ(diagnosisOf([&] { file.open("missing/data.rec", L, RosterLayout); }),
              "missing/data.rec: No such file or directory (ENOENT)");
    EXPECT_EQ(diagnosisOf([&] { file.open("folder.rec", L, RosterLayout); }), "folder.rec: Is a directory (EISDIR)");
    file.open("data.rec", L, RosterLayout);
    // This refusal comes from RecordFile, not from a system call, so the file name is followed by
    // the message alone, without a system reason or errno name.
    EXPECT_EQ(diagnosisOf([&] { file.readRecord(0); }), "data.rec: Bad record number");
}

TEST_F(RecordFileTest, ReadOnlyFileOpensAndRefusesWrites)
{
    writeBytes("data.rec", std::string(L, 'r'));
    ASSERT_EQ(::chmod("data.rec", 0444), 0);
    ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);  // so that nobody may look the file up
    std::string found = unprivileged([]() -> std::string {
        RecordFile file;
        // The default access asks for writing too, yet the open succeeds by falling back to
        // reading. The refusal surfaces at the first write, as PathFileAccessError; a running
        // program's file gives PermissionDenied at that point instead.
        file.open("data.rec", L, RosterLayout);
        file.readRecord(1);
        if (file.buffer() != std::string(L, 'r'))
            return "the record read back wrong";
        try {
            file.writeRecord(1);
        } catch (const RunTimeError& error) {
            if (error.code() != ErrorCode::PathFileAccessError)
                return "the write failed as " + error.message();
            // The refusal that forced read-only access is the reason, not the write's EBADF.
            if (error.diagnosis() != "data.rec: Permission denied (EACCES)")
                return "the write's diagnosis is " + error.diagnosis();
            return "";
        }
        return "the write was taken";
    });
    EXPECT_EQ(found, "");
    EXPECT_EQ(readBytes("data.rec"), std::string(L, 'r'));
}

TEST_F(RecordFileTest, LayoutWiderThanTheRecordIsRefused)
{
    RecordFile file;
    // The widths add up to 12 and do not fit in 10 bytes. The next two calls have an empty layout,
    // so there the record length itself is refused, at 0 and at 32768.
    EXPECT_EQ(failureOf([&] { file.open("data.rec", 10, {6, 6}); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(failureOf([&] { file.open("data.rec", 0, {}); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(failureOf([&] { file.open("data.rec", 32768, {}); }), ErrorCode::IllegalFunctionCall);
    EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace tolvane
