#!/usr/bin/env bash
# Sees that what a make target needs is there before it builds. On Debian and Ubuntu it
# names the packages that are missing and installs them with apt-get, as root or through
# sudo; on another system it names them and stops. When all is there it does nothing.
# Usage: packages.sh play|serve|test|clang|fuzz|bench|bench-page|package
set -u
purpose=${1:-}

play=(cmake g++ make libncurses-dev)
# The class server's page (npm, the font, and what cuts the font down to WOFF2 and
# compresses the files at build time) and its browser tests (Chromium).
web=(nodejs npm fonts-dejavu-core fonttools woff2 brotli)
browser=(chromium-headless-shell)
# The class server: libsodium for its codes and passwords, Boost.Beast and Asio (headers
# only), OpenSSL, and libqrencode for the class card's QR code; without them the build
# leaves the server out.
server=(libsodium-dev libboost1.81-dev libssl-dev libqrencode-dev)
# Its test makes a certificate of its own for HTTPS, and reads the card's QR code back.
server_test=(openssl zbar-tools)
case $purpose in
play) wanted=("${play[@]}") ;;
test) wanted=("${play[@]}" libgtest-dev tmux ncurses-term groff-base dpkg-dev file "${server[@]}" "${server_test[@]}" "${web[@]}" "${browser[@]}" lintian desktop-file-utils) ;;
clang) wanted=(cmake clang make libncurses-dev libgtest-dev tmux ncurses-term groff-base dpkg-dev file "${server[@]}" "${server_test[@]}" "${web[@]}" "${browser[@]}" lintian desktop-file-utils) ;;
# clang-19 only recommends the sanitizer and fuzzer runtimes, which the fuzz build links.
fuzz) wanted=(cmake make libncurses-dev clang-19 libfuzzer-19-dev libclang-rt-19-dev "${server[@]}") ;;
bench) wanted=("${play[@]}" libbenchmark-dev "${server[@]}") ;;
# The page bench runs the game behind shellinabox too, and builds WeTTY's pty module.
bench-page) wanted=("${play[@]}" "${server[@]}" "${web[@]}" "${browser[@]}" shellinabox python3 make) ;;
serve) wanted=("${play[@]}" "${server[@]}" "${web[@]}") ;;
package) wanted=("${play[@]}" dpkg-dev file "${server[@]}" "${web[@]}") ;;
*)
    echo "usage: $0 play|serve|test|clang|fuzz|bench|bench-page|package" >&2
    exit 2
    ;;
esac

say() { echo "tolvane: $*" >&2; }

debian() {
    [[ -r /etc/debian_version ]] && command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1
}

installed() {
    [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" == ii* ]] || comes_with_node "$1"
}

# A Node.js installed from elsewhere (such as NodeSource's nodejs, which brings npm and
# conflicts with Debian's npm) serves as well as Debian's.
comes_with_node() {
    case $1 in
    nodejs) command -v node ;;
    npm) command -v npm ;;
    *) false ;;
    esac >/dev/null 2>&1
}

has_header() {
    local dir
    for dir in /usr/include /usr/local/include /opt/homebrew/include /opt/local/include; do
        [[ -f "$dir/$1" ]] && return 0
    done
    return 1
}

# Elsewhere: whether what the Debian package gives is there, by another name.
present_elsewhere() {
    case $1 in
    cmake | make | tmux | file) command -v "$1" ;;
    g++) command -v c++ || command -v g++ || command -v clang++ ;;
    clang) command -v clang++ ;;
    clang-19) command -v clang++-19 ;;
    libfuzzer-19-dev | libclang-rt-19-dev) command -v clang++-19 && echo 'int main(){}' |
        clang++-19 -x c++ -fsanitize=fuzzer-no-link,address -o /dev/null - ;;
    groff-base) command -v groff ;;
    nodejs) command -v node ;;
    npm) command -v npm ;;
    fonts-dejavu-core) find /usr/share/fonts /usr/local/share/fonts /opt/homebrew/share/fonts \
        -name DejaVuSansMono.ttf 2>/dev/null | grep -q . ;;
    fonttools) command -v pyftsubset ;;
    shellinabox) command -v shellinaboxd ;;
    python3) command -v python3 ;;
    woff2) command -v woff2_compress ;;
    brotli) command -v brotli ;;
    chromium-headless-shell) command -v chromium-headless-shell || command -v chromium || command -v chromium-browser ;;
    dpkg-dev) command -v dpkg-shlibdeps && command -v dpkg-deb ;;
    # Only the package test's Debian checks need them.
    lintian | desktop-file-utils) true ;;
    libncurses-dev) has_header ncursesw/curses.h || has_header ncurses.h || has_header curses.h ;;
    libgtest-dev) has_header gtest/gtest.h ;;
    libbenchmark-dev) has_header benchmark/benchmark.h ;;
    libsodium-dev) has_header sodium.h ;;
    libboost1.81-dev) has_header boost/beast.hpp ;;
    libssl-dev) has_header openssl/ssl.h ;;
    libqrencode-dev) has_header qrencode.h ;;
    zbar-tools) command -v zbarimg ;;
    openssl) command -v openssl ;;
    # Only a test on Debian's own terminal types needs it.
    ncurses-term) true ;;
    esac >/dev/null 2>&1
}

describe() {
    case $1 in
    g++) echo "a C++20 compiler (g++)" ;;
    libncurses-dev) echo "ncursesw with its headers (libncurses-dev)" ;;
    libgtest-dev) echo "GoogleTest (libgtest-dev)" ;;
    libbenchmark-dev) echo "Google Benchmark (libbenchmark-dev)" ;;
    libsodium-dev) echo "libsodium with its headers (libsodium-dev)" ;;
    libboost1.81-dev) echo "Boost.Beast and Boost.Asio 1.81 (libboost1.81-dev)" ;;
    libssl-dev) echo "OpenSSL with its headers (libssl-dev)" ;;
    libqrencode-dev) echo "libqrencode with its headers (libqrencode-dev)" ;;
    zbar-tools) echo "zbarimg, to read QR codes (zbar-tools)" ;;
    groff-base) echo "groff (groff-base)" ;;
    dpkg-dev) echo "dpkg-deb and dpkg-shlibdeps (dpkg-dev)" ;;
    nodejs) echo "Node.js (nodejs)" ;;
    fonts-dejavu-core) echo "the DejaVu Sans Mono font (fonts-dejavu-core)" ;;
    chromium-headless-shell) echo "headless Chromium (chromium-headless-shell)" ;;
    fonttools) echo "fontTools' pyftsubset (fonttools)" ;;
    woff2) echo "woff2_compress (woff2)" ;;
    *) echo "$1" ;;
    esac
}

missing=()
if debian; then
    for package in "${wanted[@]}"; do
        installed "$package" || missing+=("$package")
    done
else
    for package in "${wanted[@]}"; do
        present_elsewhere "$package" || missing+=("$package")
    done
fi
((${#missing[@]} == 0)) && exit 0

if ! debian; then
    say "make $purpose needs what is missing here:"
    for package in "${missing[@]}"; do say "  $(describe "$package")"; done
    say "This is not a Debian or Ubuntu system, so nothing was installed: install these"
    say "with the system's own package manager (the Debian package names are in brackets),"
    say "then run make $purpose again."
    exit 1
fi

say "make $purpose needs these packages, which are missing: ${missing[*]}"
if (($(id -u) == 0)); then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    say "installing them with sudo apt-get"
    as_root=(sudo)
else
    say "there is no sudo here: as root, run"
    say "  apt-get install ${missing[*]}"
    say "then run make $purpose again."
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" apt-get update -q ||
    ! "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    say "apt-get could not install ${missing[*]}; install them, then run make $purpose again."
    exit 1
fi
say "installed ${missing[*]}; going on with make $purpose"
