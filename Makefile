# Front door for building, testing and running. CMake does the real work;
# each target first makes sure the Debian packages it needs are there.

JOBS    ?= $(shell nproc)
GEN     := -G Ninja
TESTDIR := build/test
RELDIR  := build/release
FUZZDIR := build/fuzz
FUZZ_SECONDS ?= 10

.PHONY: all deps build test bench run fuzz fuzz-long screenshots package clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELDIR) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELDIR) -j $(JOBS)

test: deps
	cmake -S . -B $(TESTDIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DBRENNIX_SANITIZE=ON
	cmake --build $(TESTDIR) -j $(JOBS)
	cd $(TESTDIR) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)

bench: deps
	cmake -S . -B $(RELDIR) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELDIR) -j $(JOBS) --target brennix-bench
	$(RELDIR)/bench/brennix-bench $(BENCH_ARGS)

fuzz: deps
	@scripts/fuzz.sh $(FUZZDIR) $(FUZZ_SECONDS)

fuzz-long:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=600

# The widgets rendered offscreen into build/screenshots/*.png, to look at.
screenshots: deps
	cmake -S . -B $(RELDIR) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELDIR) -j $(JOBS) --target brennix-ui-shots
	QT_QPA_PLATFORM=offscreen $(RELDIR)/bin/brennix-ui-shots build/screenshots

run: build
	@scripts/run.sh $(RELDIR)

# A Debian package of everything `cmake --install` installs: build/release/brennix_*.deb.
package: build
	cd $(RELDIR) && cpack -G DEB

clean:
	rm -rf build
