# A thin driver over CMake: the build itself lives in CMakeLists.txt.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure play test bench fuzz clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

# Builds the game, readies play/ (banks and the companion program, never the player
# files) and starts the game there.
play: all
	mkdir -p play
	cp $(BUILD)/bnlvl34.dat $(BUILD)/bnlvl56.dat play/
	install -m 755 tools/vendora play/vendora
	cd play && $(abspath $(BUILD))/tolvane

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: all
	bash bench/run.sh $(BUILD)

# The libFuzzer targets, built with clang-19 in their own build directory (installed by
# tests/fuzz/setup.sh when missing) and run FUZZ_SECONDS each.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60

fuzz:
	bash tests/fuzz/setup.sh
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 -DTOLVANE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
