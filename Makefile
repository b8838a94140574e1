# A thin driver over CMake: the build itself lives in CMakeLists.txt.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure play test bench clean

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

clean:
	rm -rf $(BUILD)
