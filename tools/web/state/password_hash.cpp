/*
 * Turns a password into a self-describing argon2id string and checks a typed one against it,
 * readying libsodium first in either case. The salt and settings travel inside the string, so a
 * check needs nothing else.
 */
#include "web/state/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace tolvane {

void needSodium()
{
    // Safe to call again and from any thread: it does its work once.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be started: no random source");
}

std::string hashPassword(std::string_view password)
{
    needSodium();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, password.data(), password.size(), PasswordHashing::OpsLimit,
                          PasswordHashing::MemLimit) != 0)
        throw std::runtime_error("not enough memory to hash a password");
    return hashed;
}

bool passwordMatches(const std::string& hashed, std::string_view password)
{
    needSodium();
    // The constant counts the ending zero, so a string of that size cannot be a hash.
    if (hashed.empty() || hashed.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hashed.c_str(), password.data(), password.size()) == 0;
}

}  // namespace tolvane
