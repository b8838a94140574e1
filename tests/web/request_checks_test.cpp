/*
 * Checks the functions that read what a browser sends: its Origin against the Host header, its
 * cookies, form bodies and Accept-Encoding weights. Each takes strings and gives a plain result,
 * so the rows of the tables share no state and can be added or reordered freely. Where a value may
 * be absent the result is an optional, which keeps "not there or malformed" apart from "there but
 * empty".
 */
#include "web/protocol/request_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// The tls flag says how the server itself is reached, and with it the scheme its own origin must
// have: an http origin is refused when tls is true, even if the host matches.
struct OriginCase {
    const char* name;
    std::string origin;
    std::string host;
    bool tls;
    bool allowed;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }

class OriginCheck : public testing::TestWithParam<OriginCase> {};

// Passed in every case, so each refusal also shows that a given origin lets in no other one.
const std::vector<std::string> Proxies = {"https://school.example"};

TEST_P(OriginCheck, LetsInOnlyThePagesOwnOriginAndTheOnesGiven)
{
    const OriginCase& c = GetParam();
    EXPECT_EQ(originAllowed(c.origin, c.host, c.tls, Proxies), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, OriginCheck,
    testing::Values(OriginCase{"own", "http://127.0.0.1:8080", "127.0.0.1:8080", false, true},
                    OriginCase{"own_in_capitals", "HTTP://Class.Example:8080", "class.example:8080", false, true},
                    OriginCase{"default_port_on_one_side", "https://class.example", "class.example:443", true, true},
                    OriginCase{"ipv6", "http://[::1]:8080", "[::1]:8080", false, true},
                    OriginCase{"given_on_the_command_line", "https://school.example", "127.0.0.1:8080", false, true},
                    OriginCase{"other_site", "http://evil.example", "127.0.0.1:8080", false, false},
                    OriginCase{"other_port", "http://127.0.0.1:9090", "127.0.0.1:8080", false, false},
                    OriginCase{"other_scheme", "https://127.0.0.1:8080", "127.0.0.1:8080", false, false},
                    OriginCase{"plain_page_of_a_tls_server", "http://class.example", "class.example", true, false},
                    OriginCase{"name_that_only_begins_alike", "http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false, false},
                    OriginCase{"null", "null", "127.0.0.1:8080", false, false},
                    OriginCase{"empty", "", "127.0.0.1:8080", false, false},
                    OriginCase{"with_a_path", "http://127.0.0.1:8080/play", "127.0.0.1:8080", false, false},
                    OriginCase{"with_a_user", "http://a@127.0.0.1:8080", "127.0.0.1:8080", false, false},
                    OriginCase{"host_header_with_a_path", "http://127.0.0.1:8080", "127.0.0.1:8080/x", false, false},
                    OriginCase{"no_host_header", "http://127.0.0.1:8080", "", false, false}));

TEST(NormalOrigin, IsWhatBrowsersSendOrNothing)
{
    // Letter case, one closing slash and the scheme's default port are evened out, so a configured
    // origin can be compared with what browsers send.
    EXPECT_EQ(normalOrigin("https://School.Example/"), "https://school.example");
    EXPECT_EQ(normalOrigin("http://proxy.example:80"), "http://proxy.example");
    EXPECT_EQ(normalOrigin("https://proxy.example:8443"), "https://proxy.example:8443");
    // Another scheme, a path, a port that is not a number and an empty host each give nothing.
    EXPECT_EQ(normalOrigin("ftp://proxy.example"), std::nullopt);
    EXPECT_EQ(normalOrigin("https://proxy.example/tolvane"), std::nullopt);
    EXPECT_EQ(normalOrigin("https://proxy.example:port"), std::nullopt);
    EXPECT_EQ(normalOrigin("https://"), std::nullopt);
}

struct CookieCase {
    const char* name;
    std::string header;
    std::optional<std::string> value;
};

void PrintTo(const CookieCase& c, std::ostream* out) { *out << c.name; }

class CookieHeader : public testing::TestWithParam<CookieCase> {};

TEST_P(CookieHeader, GivesTheSessionsValue)
{
    EXPECT_EQ(cookieValue(GetParam().header, "tolvane"), GetParam().value);
}

// The name must match whole and stand before the first "=" of its pair: "x=tolvane=abc" is a
// cookie x whose value is "tolvane=abc".
INSTANTIATE_TEST_SUITE_P(
    Cookies, CookieHeader,
    testing::Values(CookieCase{"alone", "tolvane=abc", "abc"},
                    CookieCase{"among_others", "theme=dark; tolvane=abc; lang=en", "abc"},
                    CookieCase{"blanks_around", "  tolvane = abc ;x=1", "abc"},
                    CookieCase{"quoted", "tolvane=\"abc\"", "abc"},
                    CookieCase{"first_of_two", "tolvane=abc; tolvane=def", "abc"},
                    CookieCase{"teachers_is_another", "tolvane_teacher=abc", std::nullopt},
                    CookieCase{"name_inside_a_value", "x=tolvane=abc", std::nullopt},
                    CookieCase{"missing", "theme=dark", std::nullopt},
                    CookieCase{"no_value_pair", "tolvane", std::nullopt},
                    CookieCase{"empty", "", std::nullopt}));

TEST(FormField, DecodesWhatAFormSends)
{
    EXPECT_EQ(formField("code=kq7m-4xpd", "code"), "kq7m-4xpd");
    EXPECT_EQ(formField("x=1&code=KQ7M+4XPD&code=other", "code"), "KQ7M 4XPD");
    EXPECT_EQ(formField("password=a%26b%3Dc%25", "password"), "a&b=c%");
    // Names are decoded before they are compared: %6F is "o", so this field is "code".
    EXPECT_EQ(formField("c%6Fde=1", "code"), "1");
    EXPECT_EQ(formField("code", "code"), "");
    // An escape needs two hex digits. A broken one makes the whole value nothing; it is not passed
    // on as typed.
    EXPECT_EQ(formField("password=bad%2", "password"), std::nullopt);
    EXPECT_EQ(formField("password=bad%zz", "password"), std::nullopt);
    EXPECT_EQ(formField("codes=1", "code"), std::nullopt);
    EXPECT_EQ(formField("", "code"), std::nullopt);
}

TEST(CodingWeight, IsWhatTheBrowserGaveTheCodingOrNothing)
{
    // The weight is the q value in thousandths, so q=0.8 is 800 and no q is 1000. Both a refusal
    // and a coding that is not mentioned give 0.
    struct Case {
        const char* header;
        const char* coding;
        int weight;
    };
    // "*" speaks only for a coding without an entry of its own, whichever comes first. Parameters
    // other than q, such as level=9, leave the weight at 1000.
    const Case cases[] = {
        {"gzip, deflate, br, zstd", "br", 1000},  // Chromium's
        {"gzip, deflate, br, zstd", "gzip", 1000},
        {"gzip, deflate", "br", 0},
        {"", "gzip", 0},
        {"identity", "gzip", 0},
        {"BR;Q=0.8 , gzip;q=0.5", "br", 800},
        {"br ; q = 0.8", "br", 800},
        {"gzip;q=0.5", "gzip", 500},
        {"gzip;q=0", "gzip", 0},
        {"gzip;q=0.000", "gzip", 0},
        {"gzip;q=1.000", "gzip", 1000},
        {"x-gzip", "gzip", 1000},
        {"*", "br", 1000},
        {"*;q=0.2", "br", 200},
        {"br;q=0, *", "br", 0},  // its own entry beats "*"
        {"*, br;q=0", "br", 0},
        {"gzip;q=0.3, gzip", "gzip", 300},  // the first of two
        // A q no browser writes is taken as no.
        {"gzip;q=2", "gzip", 0},
        {"gzip;q=1.5", "gzip", 0},
        {"gzip;q=0.1234", "gzip", 0},
        {"gzip;q=", "gzip", 0},
        {"gzip;q=.5", "gzip", 0},
        {"gzip;q=0,5", "gzip", 0},
        {"gzip;level=9", "gzip", 1000},
        {",,gzip,,", "gzip", 1000},
        {"gzipx, xgzip", "gzip", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codingWeight(c.header, c.coding), c.weight) << '"' << c.header << "\" for " << c.coding;
}

}  // namespace
}  // namespace tolvane
