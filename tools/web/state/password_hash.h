#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// Argon2id through libsodium's crypto_pwhash_str. A check runs on the server's one event
// loop and holds its memory only while it runs: 5 passes over 7 MiB, the smallest of the
// widely recommended argon2id settings, take milliseconds on a current machine and stay
// well under a second on a slow one, and add 7 MiB to a server that should stay under
// 32 MB. A stored hash keeps its own settings, so these may grow later.
struct PasswordHashing {
    static constexpr unsigned long long OpsLimit = 5;
    static constexpr std::size_t MemLimit = std::size_t(7) << 20;
};

// The stored form of a password: "$argon2id$v=19$m=7168,t=5,p=1$...". Never empty.
std::string hashPassword(std::string_view password);
// Whether the password is the one hashed. A stored form that is no hash checks false.
bool passwordMatches(const std::string& hashed, std::string_view password);

// Readies libsodium once; a system without a usable random source throws std::runtime_error.
void needSodium();

}  // namespace tolvane
