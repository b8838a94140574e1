// The key decoder on arbitrary bytes, with the input also choosing the time between
// them, the terminal's own sequences, and when the console settles, finishes or resets.
//
// Input: a count of terminal sequences (low two bits), each as a length byte, its bytes
// and a key byte; then steps, each an opcode whose low two bits choose and whose high
// six bits give n:
//   0  n+1 bytes follow, fed at the current time
//   1  the time moves on n*n ms (0 to 3969), then the console's advance()
//   2  the time moves to the decision time, if any, then advance(), as the console waits
//   3  finish() for n even, else reset()
//
// What must hold: every key is one character or 0 and a scan code; a settled decoder
// has nothing left due; and the keys do not depend on how the bytes arrive in chunks
// (a second decoder gets every byte alone, at the same times).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "fuzz_support.h"

namespace {

using tolvane::KeyDecoder;
using tolvane::KeyPress;
using tolvane::fuzzing::require;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    std::string_view bytes(std::size_t n)
    {
        n = std::min(n, size_ - at_);
        std::string_view taken(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return taken;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void requireKeys(const std::vector<KeyPress>& keys)
{
    for (const KeyPress& key : keys) {
        const std::string& text = key.text();
        require(text.size() == 1 || (text.size() == 2 && text[0] == '\0'),
                "a key is one character or 0 and a scan code");
    }
}

// The decoder fed as the input says, and its twin fed one byte at a time.
class Pair {
public:
    void feed(std::string_view bytes, std::int64_t now)
    {
        keep(whole_.feed(bytes, now), wholeKeys_);
        if (bytes.empty())
            keep(single_.feed(bytes, now), singleKeys_);
        for (char b : bytes)
            keep(single_.feed(std::string_view(&b, 1), now), singleKeys_);
        compare();
    }
    void advance(std::int64_t now)
    {
        const auto due = whole_.decisionTime();
        keep(whole_.advance(now), wholeKeys_);
        keep(single_.advance(now), singleKeys_);
        if (due && now >= *due)
            require(!whole_.decisionTime() || *whole_.decisionTime() > now, "an advance settles what is due");
        compare();
    }
    void finish()
    {
        keep(whole_.finish(), wholeKeys_);
        keep(single_.finish(), singleKeys_);
        require(!whole_.decisionTime(), "nothing waits after finish");
        compare();
    }
    void reset()
    {
        whole_.reset();
        single_.reset();
        compare();
    }
    void addSequence(std::string_view bytes, const KeyPress& key)
    {
        whole_.addSequence(bytes, key);
        single_.addSequence(bytes, key);
    }
    std::optional<std::int64_t> decisionTime() const { return whole_.decisionTime(); }

private:
    static void keep(const std::vector<KeyPress>& keys, std::vector<KeyPress>& all)
    {
        requireKeys(keys);
        all.insert(all.end(), keys.begin(), keys.end());
    }
    void compare() const
    {
        require(wholeKeys_ == singleKeys_, "the keys do not depend on how the bytes are chunked");
        require(whole_.decisionTime() == single_.decisionTime(), "the decision time does not depend on chunks");
    }

    KeyDecoder whole_;
    KeyDecoder single_;
    std::vector<KeyPress> wholeKeys_;
    std::vector<KeyPress> singleKeys_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    Pair decoders;
    for (int extras = input.byte() & 3; extras > 0; --extras) {
        std::string_view bytes = input.bytes(input.byte() % 8 + 1);
        const std::uint8_t code = input.byte();
        decoders.addSequence(bytes, code < 128 ? KeyPress::character(code) : KeyPress::scan(std::uint8_t(code - 128)));
    }
    std::int64_t now = 1000;
    while (!input.empty()) {
        const std::uint8_t op = input.byte();
        const int n = op >> 2;
        switch (op & 3) {
        case 0:
            decoders.feed(input.bytes(std::size_t(n) + 1), now);
            break;
        case 1:
            now += std::int64_t(n) * n;
            decoders.advance(now);
            break;
        case 2:
            if (auto due = decoders.decisionTime(); due && *due > now)
                now = *due;
            decoders.advance(now);
            break;
        default:
            if (n % 2 == 0)
                decoders.finish();
            else
                decoders.reset();
            break;
        }
    }
    decoders.finish();
    return 0;
}
