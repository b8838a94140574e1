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

.PHONY: all play test bench package install clean

all:
	$(NEEDS) play
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# Builds the game and its banks only, readies play/ (banks and the companion program,
# never the player files) and starts the game there.
play:
	$(NEEDS) play
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target tolvane banks
	mkdir -p play
	cp $(BUILD)/bnlvl34.dat $(BUILD)/bnlvl56.dat play/
	install -m 755 tools/vendora play/vendora
	cd play && $(abspath $(BUILD))/tolvane

test: ALL_TESTS := ON
test:
	$(NEEDS) test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	$(NEEDS) bench
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

# The Debian package: $(BUILD)/tolvane_1.0-1_<arch>.deb.
package:
	$(NEEDS) package
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target package

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
