/*
 * Checks that a form token fits the session it was made for and the FormTokens object that made
 * it, and that near misses are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/state/form_token.h"
#include "web/state/session_table.h"

namespace tolvane {
namespace {

TEST(FormTokenTest, IsGoodForItsOwnSessionOnly)
{
    const FormTokens tokens;
    const std::string session = randomToken();
    const std::string token = tokens.tokenFor(session);
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(tokens.tokenFor(session), token) << "a page shown twice carries the same token";
    EXPECT_TRUE(tokens.matches(session, token));

    std::string changed = token;
    // Picks a letter that differs from the last one even when that is already A.
    changed.back() = changed.back() == 'A' ? 'B' : 'A';
    // Each row spoils one thing about a pair that would match. The last row's token comes from a
    // second FormTokens for the same session, so a token depends on more than the session's text.
    const struct {
        const char* what;
        std::string session, given;
    } refused[] = {
        {"another session's token", randomToken(), token},
        {"the session's own cookie", session, session},
        {"no token", session, ""},
        {"one character changed", session, changed},
        {"cut short", session, token.substr(0, 42)},
        {"one character more", session, token + "A"},
        {"the token of a server started again", session, FormTokens().tokenFor(session)},
    };
    for (const auto& c : refused) EXPECT_FALSE(tokens.matches(c.session, c.given)) << c.what;
}

}  // namespace
}  // namespace tolvane
