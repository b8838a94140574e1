# A thin driver over CMake: the build itself lives in CMakeLists.txt. Each target first
# sees that the packages it needs are there (tools/setup/packages.sh installs what is
# missing on Debian and Ubuntu).
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX := /usr/local
NEEDS := bash tools/setup/packages.sh
# make test asks for every test tool; playing needs none of them.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTOLVANE_ALL_TESTS=$(ALL_TESTS)
ALL_TESTS := OFF

SANITIZED_BUILD := build-sanitized
CLANG_BUILD := build-clang
SANITIZERS := -fsanitize=address,undefined -fno-sanitize-recover=all
# Reports go to files as well as to stderr, so that one from a program in a tmux pane
# or a child process fails the run too.
SANITIZER_LOG = $(abspath $(SANITIZED_BUILD))/sanitizer-report
FUZZ_BUILD := build-fuzz
PACKAGE_BUILD := build-package
PACKAGE_CONFIGURE = cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTOLVANE_BENCH=OFF
FUZZ_SECONDS ?= 60
SERVE_LISTEN ?= 127.0.0.1:8080

.PHONY: all play serve play-directory test test-sanitized test-clang bench bench-page fuzz package install clean

all:
	$(NEEDS) play
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# Builds the game and its banks only, readies play/ (banks, their sources for the
# teacher's tool, and the companion program; never the player files) and starts the game there.
play:
	$(NEEDS) play
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target tolvane banks
	$(MAKE) --no-print-directory play-directory
	cd play && $(abspath $(BUILD))/tolvane

play-directory:
	mkdir -p play
	cp $(BUILD)/bnlvl34.dat $(BUILD)/bnlvl56.dat data/level34.txt data/level56.txt play/
	install -m 755 tools/vendora play/vendora

# Builds the class server with the game and its page, readies play/ as make play does,
# and serves it to browsers on this machine: the server prints the address and the code.
serve:
	$(NEEDS) serve
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target tolvane banks tolvane-web web_page
	$(MAKE) --no-print-directory play-directory
	$(BUILD)/tolvane-web --dir play --listen $(SERVE_LISTEN)

test: ALL_TESTS := ON
test:
	$(NEEDS) test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite built with AddressSanitizer and UBSan: any report fails.
test-sanitized:
	$(NEEDS) test
	cmake -S . -B $(SANITIZED_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_ALL_TESTS=ON -DTOLVANE_BENCH=OFF -DTOLVANE_PACKAGE_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS=$(SANITIZERS) -O1 -fno-omit-frame-pointer"
	cmake --build $(SANITIZED_BUILD) -j $(JOBS)
	rm -f $(SANITIZER_LOG).*
	cd $(SANITIZED_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:log_path=$(SANITIZER_LOG) \
	  UBSAN_OPTIONS=print_stacktrace=1:log_path=$(SANITIZER_LOG) \
	  ctest --output-on-failure -j $(JOBS); \
	status=$$?; \
	if ls $(SANITIZER_LOG).* >/dev/null 2>&1; then cat $(SANITIZER_LOG).*; exit 1; fi; \
	exit $$status

# The whole build with clang++, warnings as errors, and its tests.
test-clang:
	$(NEEDS) clang
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_ALL_TESTS=ON -DTOLVANE_PACKAGE_TESTS=OFF \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	$(NEEDS) bench
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

# The game page in headless Chromium beside shellinabox and WeTTY, the same game behind
# each (bench/page_bench.sh readies them).
bench-page:
	$(NEEDS) bench-page
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target tolvane tolvane-bank tolvane-web web_page web_test_packages
	bash bench/page_bench.sh $(BUILD)

# The Debian package: $(PACKAGE_BUILD)/tolvane_1.0-1_<arch>.deb, from a build tree of its
# own that holds only what the package does: no test, benchmark or browser tests' npm.
package:
	$(NEEDS) package
	$(PACKAGE_CONFIGURE)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# The libFuzzer targets, built with clang-19 in their own build directory and run
# FUZZ_SECONDS each.
fuzz:
	$(NEEDS) fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 -DTOLVANE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
