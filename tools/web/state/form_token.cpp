/*
 * Derives a form's token from the session's under a key drawn once for each object, so checking
 * means computing it again. Tokens made by one FormTokens do not match under another.
 */
#include "web/state/form_token.h"

#include <sodium.h>

#include "web/state/password_hash.h"

namespace tolvane {

FormTokens::FormTokens()
{
    needSodium();
    static_assert(sizeof(key_) == crypto_auth_hmacsha256_KEYBYTES);
    crypto_auth_hmacsha256_keygen(key_.data());
}

std::string FormTokens::tokenFor(std::string_view session) const
{
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(session.data()), session.size(), key_.data());
    // The 32 bytes become 43 characters, and the length macro adds one for the closing zero that
    // the returned string relies on.
    char text[sodium_base64_ENCODED_LEN(sizeof mac, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, mac, sizeof mac, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

bool FormTokens::matches(std::string_view session, std::string_view given) const
{
    const std::string expected = tokenFor(session);
    // The length is no secret: every token has the same.
    if (given.size() != expected.size()) return false;
    return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace tolvane
