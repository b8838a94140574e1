/*
 * Feeds terminal bytes to a KeyDecoder and compares the key presses that come out. One table of
 * byte strings and expected keys is run twice, first with each string in a single feed and then
 * byte by byte, so that splitting the input can't change the result. The later tests step through
 * the decoder's waits, its added sequences, finish and reset. Time is a number passed to feed and
 * advance, so no test sleeps, and the order of calls together with those numbers is what is being
 * tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace tolvane {
namespace {

using Keys = std::vector<KeyPress>;

// Takes an int so that the tables can hold both character literals and plain code numbers without
// a cast in each entry.
KeyPress ch(int code) { return KeyPress::character(std::uint8_t(code)); }
KeyPress sc(int code) { return KeyPress::scan(std::uint8_t(code)); }

// Turns keys into text that can be compared and read in a failure message. A key whose text is two
// bytes long gets the mark "0+", so scan code 72 gives "0+72 " while the character 'H', also 72,
// gives "72 ". Without the mark the two would compare equal.
std::string show(const Keys& keys)
{
    std::string text;
    for (const KeyPress& key : keys) {
        text += key.text().size() == 2 ? "0+" : "";
        text += std::to_string(key.lastCode()) + " ";
    }
    return text;
}

// Bytes that arrive together, then the wait for any decision left open.
Keys decodeAll(KeyDecoder& decoder, std::string_view bytes)
{
    // The bytes arrive at 1000 and the clock then jumps to 100000, far past either wait, so a lone
    // ESC comes out as a key and an unfinished sequence is given up.
    Keys keys = decoder.feed(bytes, 1000);
    for (KeyPress& key : decoder.advance(100000))
        keys.push_back(key);
    return keys;
}

// The bytes are a std::string, not a C string, because one case holds a NUL byte.
struct Case {
    const char* what;
    std::string bytes;
    Keys keys;
};

const std::vector<Case>& cases()
{
    // Built on the first call and shared by both tests that walk it. Some literals are split, as
    // in "\x80\xbf" "a", because a hex escape takes in every hex digit that follows, and the
    // letter would become part of the byte before it.
    static const std::vector<Case> table = {
        {"printable ASCII", "aZ1 ~", {ch('a'), ch('Z'), ch('1'), ch(' '), ch('~')}},
        {"CR is Enter", "\r", {ch(13)}},
        {"lone LF is Enter", "\n", {ch(13)}},
        {"CR LF is one Enter", "\r\n", {ch(13)}},
        {"two Enters", "\r\r", {ch(13), ch(13)}},
        {"DEL and BS are Backspace", std::string("\x7f\x08"), {ch(8), ch(8)}},
        {"Tab", "\t", {ch(9)}},
        {"Ctrl letters", "\x01\x03\x1a", {ch(1), ch(3), ch(26)}},
        {"Ctrl-backslash and Ctrl-underscore", "\x1c\x1f", {ch(28), ch(31)}},
        {"NUL is Ctrl-@", std::string(1, '\0'), {sc(3)}},
        {"lone ESC", "\x1b", {ch(27)}},
        {"ESC ESC", "\x1b\x1b", {ch(27), ch(27)}},
        // Function keys in the forms of xterm, VT220, rxvt, screen and the linux console.
        {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {sc(59), sc(60), sc(61), sc(62)}},
        {"F1-F5 tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {sc(59), sc(60), sc(61), sc(62), sc(63)}},
        {"F6-F10 tilde", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {sc(64), sc(65), sc(66), sc(67), sc(68)}},
        {"F11 F12", "\x1b[23~\x1b[24~", {sc(133), sc(134)}},
        {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {sc(59), sc(60), sc(61), sc(62), sc(63)}},
        {"F1 CSI P", "\x1b[P", {sc(59)}},
        {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {sc(72), sc(80), sc(77), sc(75)}},
        {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {sc(72), sc(80), sc(77), sc(75)}},
        {"Home End CSI and SS3", "\x1b[H\x1b[F\x1bOH\x1bOF", {sc(71), sc(79), sc(71), sc(79)}},
        {"Home End tilde forms", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {sc(71), sc(79), sc(71), sc(79)}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {sc(82), sc(83), sc(73), sc(81)}},
        {"Shift-Tab", "\x1b[Z", {sc(15)}},
        // Modifiers give the plain key.
        {"Ctrl-Up", "\x1b[1;5A", {sc(72)}},
        {"Shift-F1 xterm", "\x1b[1;2P", {sc(59)}},
        {"Ctrl-Del", "\x1b[3;5~", {sc(83)}},
        {"rxvt Ctrl and Shift", "\x1b[2^\x1b[3$\x1b[11^\x1b[a\x1bOd", {sc(82), sc(83), sc(59), sc(72), sc(75)}},
        {"SS3 with modifier", "\x1bO5P", {sc(59)}},
        {"application keypad", "\x1bOp\x1bOy\x1bOM\x1bOk\x1bOm\x1bOn",
         {ch('0'), ch('9'), ch(13), ch('+'), ch('-'), ch('.')}},
        // Alt with a letter or digit: the PC's Alt scan codes; with anything else: nothing.
        {"Alt letters", "\x1bq\x1b" "a\x1bZ\x1bm", {sc(16), sc(30), sc(44), sc(50)}},
        {"Alt digits", "\x1b" "1\x1b" "0", {sc(120), sc(129)}},
        {"Alt punctuation and Enter dropped", "\x1b!\x1b\rx", {ch('x')}},
        // UTF-8: code page 437's characters give their codes.
        {"e acute", "\xc3\xa9", {ch(130)}},
        {"box drawing and block", "\xe2\x95\x94\xe2\x96\x88", {ch(201), ch(219)}},
        {"no-break space", "\xc2\xa0", {ch(255)}},
        {"pound and sharp s", "\xc2\xa3\xc3\x9f", {ch(156), ch(225)}},
        {"character outside code page 437", "\xe2\x82\xac" "a", {ch('a')}},
        {"four-byte character dropped", "\xf0\x9f\x98\x80" "b", {ch('b')}},
        {"glyphs of control codes dropped", "\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x98" "c", {ch('c')}},
        {"Alt with a UTF-8 character dropped", "\x1b\xc3\xa9" "d", {ch('d')}},
        // Garbage never turns into keys, and what follows it is decoded as usual.
        {"stray continuation bytes", "\x80\xbf" "a", {ch('a')}},
        {"invalid lead bytes", "\xc0\xc1\xf5\xff" "a", {ch('a')}},
        {"overlong form", "\xe0\x80\xaf" "a", {ch('a')}},
        {"surrogate", "\xed\xa0\x80" "a", {ch('a')}},
        {"truncated character then ASCII", "\xc3" "a", {ch('a')}},
        {"truncated character then ESC", "\xe2\x95\x1b[A", {sc(72)}},
        {"unknown CSI final", "\x1b[5z" "a", {ch('a')}},
        {"unknown tilde number", "\x1b[99~\x1b[16~" "a", {ch('a')}},
        {"private CSI", "\x1b[?1;2c" "a", {ch('a')}},
        {"focus reports", "\x1b[I\x1b[O" "a", {ch('a')}},
        {"mouse report", "\x1b[M !!" "a", {ch('a')}},
        {"unknown SS3", "\x1bOz" "a", {ch('a')}},
        {"CSI broken by Enter", "\x1b[1;\r", {ch(13)}},
        {"CSI broken by ESC", "\x1b[12\x1b[B", {sc(80)}},
        {"unknown linux form", "\x1b[[Z" "a", {ch('a')}},
        {"incomplete CSI at the end", "\x1b[1;5", {}},
        {"overlong CSI swallowed whole", "\x1b[" + std::string(200, '1') + "A" "a", {ch('a')}},
    };
    return table;
}

TEST(KeyDecoder, TurnsByteSequencesIntoKeys)
{
    for (const Case& c : cases()) {
        // A new decoder for each case keeps a half-read sequence, or a CR still waiting for its
        // LF, from affecting the next one.
        KeyDecoder decoder;
        EXPECT_EQ(show(decodeAll(decoder, c.bytes)), show(c.keys)) << c.what;
        // Once everything is settled, no deadline may be left for the caller to wait on.
        EXPECT_FALSE(decoder.decisionTime()) << c.what;
    }
}

TEST(KeyDecoder, GivesTheSameKeysWhenTheBytesArriveOneByOne)
{
    for (const Case& c : cases()) {
        KeyDecoder decoder;
        Keys keys;
        std::int64_t now = 1000;
        for (char byte : c.bytes) {
            for (KeyPress& key : decoder.feed(std::string_view(&byte, 1), now))
                keys.push_back(key);
            // Two milliseconds between bytes is well inside the wait after ESC, so sequences still
            // join, and a CR and LF this far apart must still count as one Enter.
            now += 2;
        }
        // The clock already stands 2 ms past the last byte, so this passes the longer of the two
        // waits and settles whatever is open.
        for (KeyPress& key : decoder.advance(now + KeyDecoder::SequenceWaitMs))
            keys.push_back(key);
        EXPECT_EQ(show(keys), show(c.keys)) << c.what;
    }
}

TEST(KeyDecoder, DecidesALoneEscapeAfterItsWait)
{
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\x1b", 1000).empty());
    ASSERT_EQ(decoder.decisionTime(), 1000 + KeyDecoder::EscapeWaitMs);
    // The literal times fit an EscapeWaitMs of 30 and have to change with it. At 1029 the ESC
    // could still begin a sequence; at 1030, the deadline itself, it is a key.
    EXPECT_TRUE(decoder.advance(1029).empty());
    EXPECT_EQ(decoder.advance(1030), Keys{ch(27)});
    EXPECT_FALSE(decoder.decisionTime());
    // An ESC that has been given out must not come out a second time.
    EXPECT_TRUE(decoder.advance(5000).empty());
}

TEST(KeyDecoder, KeysAfterTheEscapeWaitAreKeysOfTheirOwn)
{
    // The expected keys include the first Escape, which is fed on its own before these bytes.
    struct Late {
        const char* what;
        std::string after;
        Keys keys;
    };
    const std::vector<Late> table = {
        {"letter", "a", {ch(27), ch('a')}},
        {"bracket and letter", "[A", {ch(27), ch('['), ch('A')}},
        {"another ESC", "\x1b", {ch(27), ch(27)}},
        {"an arrow", "\x1b[A", {ch(27), sc(72)}},
    };
    for (const Late& late : table) {
        KeyDecoder decoder;
        Keys keys = decoder.feed("\x1b", 1000);
        // The deadline was 1030, so feed itself must settle the old ESC before it reads the new
        // bytes. Otherwise "a" would turn into Alt-A, scan code 30, and "[A" into the up arrow,
        // scan code 72.
        for (KeyPress& key : decoder.feed(late.after, 1031))  // nobody called advance
            keys.push_back(key);
        // Needed for the case of another ESC, whose second Escape is itself waiting to be decided.
        for (KeyPress& key : decoder.advance(5000))
            keys.push_back(key);
        EXPECT_EQ(show(keys), show(late.keys)) << late.what;
    }
}

TEST(KeyDecoder, JoinsASequenceSplitAcrossReads)
{
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\x1b", 1000).empty());
    EXPECT_TRUE(decoder.feed("[", 1010).empty());
    // Past the ESC wait, but a sequence under way waits longer for its end.
    EXPECT_EQ(decoder.decisionTime(), 1010 + KeyDecoder::SequenceWaitMs);
    // 90 ms after the bracket is three times the ESC wait, yet the sequence must still be held
    // open.
    EXPECT_TRUE(decoder.advance(1100).empty());
    EXPECT_TRUE(decoder.feed("1", 1200).empty());
    EXPECT_TRUE(decoder.feed("5", 1300).empty());
    // The pieces add up to ESC [ 1 5 ~, which is F5 with scan code 63, although they took 400 ms
    // to arrive. The x in the same read is decoded after it as a plain character.
    EXPECT_EQ(decoder.feed("~x", 1400), (Keys{sc(63), ch('x')}));
}

TEST(KeyDecoder, DropsASequenceThatStopsArriving)
{
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\x1b[1", 1000).empty());
    // The bytes of an abandoned sequence are dropped, not handed out as the keys ESC, [ and 1.
    EXPECT_TRUE(decoder.advance(1000 + KeyDecoder::SequenceWaitMs).empty());
    EXPECT_FALSE(decoder.decisionTime());
    // Had the half sequence been kept, this A would have ended it and given an arrow instead of a
    // letter.
    EXPECT_EQ(decoder.feed("A", 2000), Keys{ch('A')});
}

TEST(KeyDecoder, JoinsAUtf8CharacterSplitAcrossReads)
{
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\xe2", 1000).empty());
    EXPECT_TRUE(decoder.feed("\x95", 1100).empty());
    // The three bytes E2 95 90 encode U+2550, the double horizontal line, which is code 205 in
    // code page 437. No key may come out before the last byte.
    EXPECT_EQ(decoder.feed("\x90", 1200), Keys{ch(205)});
}

TEST(KeyDecoder, LfLongAfterCrIsAnotherEnter)
{
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\r", 1000), Keys{ch(13)});
    // A CR gives its Enter at once, and only an LF close behind it is swallowed. Here the LF comes
    // 500 ms later, so it is a key press of its own.
    EXPECT_EQ(decoder.feed("\n", 1500), Keys{ch(13)});
}

TEST(KeyDecoder, TakesTheTerminalsOwnSequencesFirst)
{
    KeyDecoder decoder;
    // Without this entry ESC [ M begins a mouse report, which would swallow the "a" that is fed
    // after it below.
    decoder.addSequence("\x1b[M", sc(59));        // a console whose F1 is ESC [ M
    decoder.addSequence("\x1b[11;9~", sc(133));   // an odd F11
    decoder.addSequence("\x0b", sc(72));          // refused: would take Ctrl-K
    decoder.addSequence("\x1b", sc(72));          // refused: would take ESC
    EXPECT_EQ(show(decodeAll(decoder, "\x1b[M" "a")), show({sc(59), ch('a')}));
    EXPECT_EQ(show(decodeAll(decoder, "\x1b[11;9~")), show({sc(133)}));
    // An added sequence that begins with the same bytes, ESC [ 1 1, must not hide the built-in F1.
    EXPECT_EQ(show(decodeAll(decoder, "\x1b[11~")), show({sc(59)}));
    // Both refused entries leave their bytes with the ordinary meaning, codes 11 and 27.
    EXPECT_EQ(show(decodeAll(decoder, "\x0b\x1b")), show({ch(11), ch(27)}));
}

TEST(KeyDecoder, FinishSettlesWhatWaits)
{
    KeyDecoder decoder;
    decoder.feed("\x1b", 1000);
    // No time passes here: finish decides at once what advance would decide at the deadline. A
    // lone ESC becomes a key, while the begun sequence below gives nothing.
    EXPECT_EQ(decoder.finish(), Keys{ch(27)});
    decoder.feed("\x1b[", 1000);
    EXPECT_TRUE(decoder.finish().empty());
    EXPECT_FALSE(decoder.decisionTime());
}

TEST(KeyDecoder, ResetForgetsAHalfSequence)
{
    KeyDecoder decoder;
    decoder.feed("\x1b[1", 1000);
    decoder.reset();
    // If reset kept ESC [ 1, these bytes would complete F5; after it they are two ordinary
    // characters.
    EXPECT_EQ(decoder.feed("5~", 1001), (Keys{ch('5'), ch('~')}));
}

}  // namespace
}  // namespace tolvane
