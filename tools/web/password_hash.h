#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// Argon2id through libsodium's crypto_pwhash_str. The limits keep one check near a
// tenth of a second and its memory at 7 MiB, a small part of the server's own budget;
// they are the smallest of the widely recommended argon2id settings (t=5, m=7 MiB).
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
