/*
 * Decodes terminal bytes with a state machine that holds at most one unfinished item: an escape
 * sequence in escape_ or a UTF-8 character in utf8_, with both empty as the ground state. feed
 * first settles what has timed out, then take routes each byte by that state. resolveEscape tries
 * the added sequences before the built-in parsers, and bytes a parser did not use go round again
 * through refeed. Keys and drops alike pass through emit, which also ends a pending Alt.
 */
#include "console/key_decoder.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "console/code_page.h"

namespace tolvane {

namespace {

constexpr std::uint8_t Escape = 27;
// Longer sequences are no keys; past this only their end is looked for.
constexpr std::size_t MaxSequence = 64;

// NeedMore asks for another byte; Done covers a whole sequence, even one that is no key; Abort
// stops before a byte that cannot belong; EscapeAgain and Meta use up the first ESC alone.
enum class Step { NeedMore, Done, Abort, EscapeAgain, Meta };

// How far a sequence from its ESC has got. `used` bytes belong to it (Done, Abort);
// the rest is decoded afresh.
struct Parse {
    Step step = Step::NeedMore;
    std::size_t used = 0;
    std::optional<KeyPress> key;
};

// The numbering skips 16 and 22, so the offset grows: 15 is F5 (15 - 10), 17 is F6 (17 - 11) and
// 23 is F11 (23 - 12).
std::optional<KeyPress> tildeKey(int n)
{
    switch (n) {
    case 1: case 7: return KeyPress::scan(ScanCode::Home);
    case 2: return KeyPress::scan(ScanCode::Insert);
    case 3: return KeyPress::scan(ScanCode::Delete);
    case 4: case 8: return KeyPress::scan(ScanCode::End);
    case 5: return KeyPress::scan(ScanCode::PageUp);
    case 6: return KeyPress::scan(ScanCode::PageDown);
    case 11: case 12: case 13: case 14: case 15: return KeyPress::scan(functionKeyScan(n - 10));
    case 17: case 18: case 19: case 20: case 21: return KeyPress::scan(functionKeyScan(n - 11));
    case 23: case 24: return KeyPress::scan(functionKeyScan(n - 12));
    default: return std::nullopt;
    }
}

// The finals that CSI and SS3 share.
std::optional<KeyPress> letterKey(char final)
{
    switch (final) {
    case 'A': case 'a': return KeyPress::scan(ScanCode::Up);
    case 'B': case 'b': return KeyPress::scan(ScanCode::Down);
    case 'C': case 'c': return KeyPress::scan(ScanCode::Right);
    case 'D': case 'd': return KeyPress::scan(ScanCode::Left);
    case 'H': return KeyPress::scan(ScanCode::Home);
    case 'F': return KeyPress::scan(ScanCode::End);
    case 'P': case 'Q': case 'R': case 'S': return KeyPress::scan(functionKeyScan(final - 'P' + 1));
    default: return std::nullopt;
    }
}

// Only the number before the first semicolon counts, so 3;5 with ~ is Delete. Empty parameters
// give 0, which tildeKey turns down, while letterKey ignores the number.
std::optional<KeyPress> csiKey(std::string_view params, char final)
{
    if (!params.empty() && std::strchr("<=>?", params.front()) != nullptr) return std::nullopt;
    int first = 0;
    for (char c : params) {
        if (c == ';') break;
        if (c < '0' || c > '9') return std::nullopt;  // intermediates: no key
        first = first * 10 + (c - '0');
        // Stopping here keeps a long run of digits from overflowing int.
        if (first > 999) return std::nullopt;
    }
    switch (final) {
    case '~': case '^': case '$': case '@': return tildeKey(first);  // rxvt uses ^ $ @
    case 'Z': return KeyPress::scan(ScanCode::ShiftTab);
    default: return letterKey(final);
    }
}

std::optional<KeyPress> ss3Key(char final)
{
    if (final >= 'p' && final <= 'y') return KeyPress::character(std::uint8_t('0' + final - 'p'));
    switch (final) {
    case 'M': return KeyPress::character(13);  // keypad Enter
    case 'k': return KeyPress::character('+');
    case 'm': return KeyPress::character('-');
    case 'j': return KeyPress::character('*');
    case 'o': return KeyPress::character('/');
    case 'n': return KeyPress::character('.');
    case 'l': return KeyPress::character(',');
    case 'X': return KeyPress::character('=');
    default: return letterKey(final);
    }
}

bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// s begins with ESC [.
Parse parseCsi(std::string_view s)
{
    if (s.size() < 3) return {};
    if (s[2] == '[') {  // the linux console's F1-F5: ESC [ [ A-E
        if (s.size() < 4) return {};
        const auto c = std::uint8_t(s[3]);
        if (c >= 'A' && c <= 'E') return {Step::Done, 4, KeyPress::scan(functionKeyScan(c - 'A' + 1))};
        if (isFinal(c)) return {Step::Done, 4, std::nullopt};
        return {Step::Abort, 3, std::nullopt};
    }
    for (std::size_t i = 2; i < s.size(); ++i) {
        const auto b = std::uint8_t(s[i]);
        const bool digitsBefore = i > 2 && std::isdigit(std::uint8_t(s[2]));
        // This must come before the range test, which would pass over $ as an intermediate: ESC [
        // 2 3 $ ends here as F11, while a $ with no digit right after the bracket reads on.
        if (b == '$' && digitsBefore)  // rxvt's shifted keys end in $
            return {Step::Done, i + 1, csiKey(s.substr(2, i - 2), '$')};
        if (b >= 0x20 && b <= 0x3F) continue;
        if (isFinal(b)) {
            if (b == 'M' && i == 2) {  // a mouse report: three raw bytes follow
                // Waiting for all six bytes keeps the three raw ones from being decoded as keys.
                if (s.size() < 6) return {};
                return {Step::Done, 6, std::nullopt};
            }
            return {Step::Done, i + 1, csiKey(s.substr(2, i - 2), char(b))};
        }
        // The byte at i is left out of the used count: in ESC [ 1 ESC the second ESC starts a new
        // sequence.
        return {Step::Abort, i, std::nullopt};
    }
    return {};
}

// s begins with ESC O.
Parse parseSs3(std::string_view s)
{
    for (std::size_t i = 2; i < s.size(); ++i) {
        const auto b = std::uint8_t(s[i]);
        if ((b >= '0' && b <= '9') || b == ';') continue;  // modifiers
        if (isFinal(b)) return {Step::Done, i + 1, ss3Key(char(b))};
        return {Step::Abort, i, std::nullopt};
    }
    return {};
}

// s must hold the ESC and at least one more byte, which holds because resolveEscape runs only
// after take has appended one.
Parse parseSequence(std::string_view s)
{
    switch (s[1]) {
    case '[': return parseCsi(s);
    case 'O': return parseSs3(s);
    case Escape: return {Step::EscapeAgain, 1, KeyPress::character(Escape)};
    default: return {Step::Meta, 1, std::nullopt};
    }
}

// Alt with a letter or digit, as the PC reports it.
std::optional<KeyPress> altKey(const KeyPress& key)
{
    // Scan codes run along each keyboard row from its start: s is at index 1 of the second row, so
    // 30 + 1 gives 31. The digits go from 120 for 1 to 128 for 9, then 129 for 0.
    static constexpr std::string_view Rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint8_t RowStarts[] = {16, 30, 44};
    if (key.text().size() != 1) return std::nullopt;
    const int c = std::tolower(key.firstCode());
    if (c >= '1' && c <= '9') return KeyPress::scan(std::uint8_t(120 + c - '1'));
    if (c == '0') return KeyPress::scan(129);
    for (int row = 0; row < 3; ++row) {
        if (auto at = Rows[row].find(char(c)); at != std::string_view::npos && c >= 'a')
            return KeyPress::scan(std::uint8_t(RowStarts[row] + at));
    }
    return std::nullopt;
}

}  // namespace

void KeyDecoder::addSequence(std::string_view bytes, KeyPress key)
{
    if (bytes.size() < 2 || bytes.size() > MaxSequence || bytes[0] != char(Escape)) return;
    extras_.insert_or_assign(std::string(bytes), std::move(key));
}

std::vector<KeyPress> KeyDecoder::feed(std::string_view bytes, std::int64_t now)
{
    // Overdue input is settled before the new bytes: an ESC from time 1000 with the next byte at
    // 1030 is a lone ESC, not the start of a sequence.
    std::vector<KeyPress> out = advance(now);
    now_ = now;
    for (char b : bytes) {
        take(std::uint8_t(b), out);
        lastByteAt_ = now;
    }
    return out;
}

std::vector<KeyPress> KeyDecoder::advance(std::int64_t now)
{
    std::vector<KeyPress> out;
    if (auto due = decisionTime(); due && now >= *due) settle(out);
    return out;
}

std::vector<KeyPress> KeyDecoder::finish()
{
    std::vector<KeyPress> out;
    settle(out);
    return out;
}

std::optional<std::int64_t> KeyDecoder::decisionTime() const
{
    if (escape_.size() == 1) return lastByteAt_ + EscapeWaitMs;
    if (!escape_.empty() || !utf8_.empty()) return lastByteAt_ + SequenceWaitMs;
    return std::nullopt;
}

void KeyDecoder::reset()
{
    // Added sequences stay. The times need no clearing, as they are read only while a buffer or
    // afterReturn_ is set.
    escape_.clear();
    overflowed_ = false;
    utf8_.clear();
    meta_ = false;
    afterReturn_ = false;
}

void KeyDecoder::take(std::uint8_t byte, std::vector<KeyPress>& out)
{
    if (!escape_.empty()) {
        escape_ += char(byte);
        resolveEscape(out);
    } else if (!utf8_.empty()) {
        takeUtf8(byte, out);
    } else {
        takeGround(byte, out);
    }
}

void KeyDecoder::takeGround(std::uint8_t byte, std::vector<KeyPress>& out)
{
    // Read before the flag is cleared; any byte between CR and LF makes the LF an Enter of its
    // own.
    const bool justAfterReturn = afterReturn_ && now_ - returnAt_ <= EscapeWaitMs;
    afterReturn_ = false;
    switch (byte) {
    case Escape:
        escape_.assign(1, char(Escape));
        return;
    case '\r':
        emit(KeyPress::character(13), out);
        afterReturn_ = true;
        returnAt_ = now_;
        return;
    case '\n':
        if (!justAfterReturn) emit(KeyPress::character(13), out);
        return;
    case 8: case 127:
        emit(KeyPress::character(8), out);
        return;
    case 0:
        emit(KeyPress::scan(ScanCode::Nul), out);
        return;
    default:
        break;
    }
    if (byte < 0x80) {
        emit(KeyPress::character(byte), out);
    } else if (const int length = utf8Length(byte); length != 0) {
        utf8_.assign(1, char(byte));
        utf8Length_ = std::size_t(length);
    } else {
        emit(std::nullopt, out);
    }
}

void KeyDecoder::takeUtf8(std::uint8_t byte, std::vector<KeyPress>& out)
{
    // utf8_ is cleared before take runs, so the byte is decoded from the ground state, where it
    // may lead a new character or be a key.
    if (!utf8Continues(utf8_, byte)) {
        utf8_.clear();
        emit(std::nullopt, out);
        take(byte, out);
        return;
    }
    utf8_ += char(byte);
    if (utf8_.size() < utf8Length_) return;
    const auto code = codeOf(utf8Value(utf8_));
    utf8_.clear();
    emit(code && *code >= 128 ? std::optional(KeyPress::character(*code)) : std::nullopt, out);
}

void KeyDecoder::resolveEscape(std::vector<KeyPress>& out)
{
    // After an overflow escape_ has been cut short, so a match against the added sequences would
    // mean nothing.
    if (!overflowed_) {
        // The map is sorted, so an exact match comes first and entries that extend it come
        // straight after. With both ESC [ A and ESC [ A B added, ESC [ A waits for another byte or
        // for settle.
        auto at = extras_.lower_bound(escape_);
        const bool exact = at != extras_.end() && at->first == escape_;
        auto after = exact ? std::next(at) : at;
        const bool longer = after != extras_.end() && after->first.starts_with(escape_);
        if (exact && !longer) {
            KeyPress key = at->second;
            escape_.clear();
            emit(key, out);
            return;
        }
        if (longer) return;
    }
    const Parse parse = parseSequence(escape_);
    if (parse.step == Step::NeedMore) {
        if (escape_.size() > MaxSequence) {  // keep the introducer, look for the end
            escape_.resize(2);
            overflowed_ = true;
        }
        return;
    }
    // Copied out before the clear, because refeed may write to escape_ again.
    const std::string rest = escape_.substr(parse.used);
    escape_.clear();
    // A sequence that overflowed gives no key even when its end is found, as its parameters were
    // cut away.
    const bool dropKey = std::exchange(overflowed_, false);
    switch (parse.step) {
    case Step::Meta:
        meta_ = true;
        break;
    case Step::Done:
    case Step::EscapeAgain:
        emit(dropKey ? std::nullopt : parse.key, out);
        break;
    default:
        emit(std::nullopt, out);
        break;
    }
    refeed(rest, out);
}

void KeyDecoder::settle(std::vector<KeyPress>& out)
{
    // An added sequence that was waiting for a longer one gives its key now; other unfinished
    // sequences go without one.
    if (!escape_.empty()) {
        std::optional<KeyPress> key;
        if (escape_.size() == 1) {
            key = KeyPress::character(Escape);
        } else if (auto at = extras_.find(escape_); at != extras_.end() && !overflowed_) {
            key = at->second;
        }
        escape_.clear();
        overflowed_ = false;
        emit(key, out);
    }
    if (!utf8_.empty()) {
        utf8_.clear();
        emit(std::nullopt, out);
    }
}

void KeyDecoder::emit(std::optional<KeyPress> key, std::vector<KeyPress>& out)
{
    // The exchange runs only when there is a key; the next line clears the flag for drops too, so
    // Alt cannot carry over to a later key.
    if (key && std::exchange(meta_, false)) key = altKey(*key);
    meta_ = false;
    if (key) out.push_back(std::move(*key));
}

void KeyDecoder::refeed(std::string_view bytes, std::vector<KeyPress>& out)
{
    for (char b : bytes)
        take(std::uint8_t(b), out);
}

}  // namespace tolvane
