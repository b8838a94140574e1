#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <utility>

namespace tolvane {

// What a streamed answer's writer writes, on a worker: gathered into parts of `Size`
// bytes, each handed on as it fills. `hand` waits until the part is on its way and
// says whether to go on; when the browser is gone it says no, and the writer is ended
// by a BrowserGone thrown through it.
class PartsBuffer : public std::streambuf {
public:
    static constexpr std::size_t Size = 64 * 1024;
    struct BrowserGone {};
    using Hand = std::function<bool(std::string)>;

    explicit PartsBuffer(Hand hand) : hand_(std::move(hand)) { part_.reserve(Size); }

    // Whether a part has been handed on.
    bool started() const { return started_; }
    // What is left: the last part, not yet handed on.
    std::string& rest() { return part_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            part_.push_back(traits_type::to_char_type(c));
            if (part_.size() >= Size) handOn();
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        part_.append(text, std::size_t(count));
        if (part_.size() >= Size) handOn();
        return count;
    }

private:
    void handOn()
    {
        started_ = true;
        std::string full = std::move(part_);
        part_.clear();
        part_.reserve(Size);
        if (!hand_(std::move(full))) throw BrowserGone{};
    }

    Hand hand_;
    std::string part_;
    bool started_ = false;
};

}  // namespace tolvane
