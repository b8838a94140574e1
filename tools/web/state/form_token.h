#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolvane {

// The token a teacher's form carries, bound to the session it was shown in: an
// HMAC-SHA256 of the session's token under a key the server makes at start, so a page
// of another site, which never sees the session's cookie, cannot make one, and a token
// is good for no other session. Kept nowhere: each is made again to be checked.
class FormTokens {
public:
    FormTokens();

    // 43 characters of base64url.
    std::string tokenFor(std::string_view session) const;
    // Whether `given` is the session's token; compared in constant time.
    bool matches(std::string_view session, std::string_view given) const;

private:
    std::array<unsigned char, 32> key_{};
};

}  // namespace tolvane
