# Front door for building, testing and running. CMake does the real work;
# each target first makes sure the Debian packages it needs are there.

JOBS    ?= $(shell nproc)
GEN     := -G Ninja
TESTDIR := build/test
RELDIR  := build/release
BENCHDIR := build/bench
FUZZDIR := build/fuzz
FUZZ_SECONDS ?= 10
# Time stamps inside the packages (file times, the changelog's date): the last
# commit's, so two builds of one commit give the same .deb byte for byte.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH
# Only the programs: the tests and benchmarks have their own targets.
PROGRAMS := -DBRENNIX_TESTS=OFF -DBRENNIX_BENCH=OFF

.PHONY: all deps build test bench run fuzz fuzz-long screenshots package package-lint package-check clean \
        firmware flash

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELDIR) $(GEN) -DCMAKE_BUILD_TYPE=Release $(PROGRAMS)
	cmake --build $(RELDIR) -j $(JOBS)

# A short summary; the whole output is in build/test/make-test.log.
test:
	@scripts/install-deps.sh test
	@scripts/test.sh $(TESTDIR) $(JOBS) $(FUZZDIR) $(FUZZ_SECONDS)

bench:
	@scripts/install-deps.sh test
	cmake -S . -B $(BENCHDIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DBRENNIX_TESTS=OFF
	cmake --build $(BENCHDIR) -j $(JOBS) --target brennix-bench
	$(BENCHDIR)/bench/brennix-bench $(BENCH_ARGS)

fuzz:
	@scripts/install-deps.sh test
	@scripts/fuzz.sh $(FUZZDIR) $(FUZZ_SECONDS)

fuzz-long:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=600

# The widgets rendered offscreen into build/screenshots/{de,en}/*.png, to look at.
screenshots: deps
	cmake -S . -B $(RELDIR) $(GEN) -DCMAKE_BUILD_TYPE=Release $(PROGRAMS)
	cmake --build $(RELDIR) -j $(JOBS) --target brennix-ui-shots
	rm -rf build/screenshots
	QT_QPA_PLATFORM=offscreen $(RELDIR)/bin/brennix-ui-shots --lang de build/screenshots/de
	QT_QPA_PLATFORM=offscreen $(RELDIR)/bin/brennix-ui-shots --lang en build/screenshots/en

# The programs alone, built quietly (the output is in build/release.log).
run: deps
	@mkdir -p build
	@echo "Brennix wird gebaut (nur die Programme, Protokoll: build/release.log) ..."
	@{ cmake -S . -B $(RELDIR) $(GEN) -DCMAKE_BUILD_TYPE=Release $(PROGRAMS) && \
	   cmake --build $(RELDIR) -j $(JOBS); } >build/release.log 2>&1 || \
	 { tail -40 build/release.log; exit 1; }
	@scripts/run.sh $(RELDIR)

# The two Debian packages, build/release/brennix-cli_*.deb and brennix_*.deb.
package: build
	@scripts/install-deps.sh package
	cd $(RELDIR) && rm -f *.deb && cpack -G DEB
	@ls $(RELDIR)/*.deb

# What a Debian maintainer runs on them: lintian, and the desktop files' validators.
package-lint: package
	@scripts/install-deps.sh check
	lintian -i -I --pedantic --fail-on error,warning $(RELDIR)/*.deb
	appstreamcli validate --pedantic --no-net $(RELDIR)/packaging/org.brennix.brennix.metainfo.xml
	desktop-file-validate packaging/brennix.desktop

# Both packages installed into a minimal Debian 12 root (debootstrap), used,
# removed and purged again; needs root. Not part of `make test`.
package-check: package
	@scripts/install-deps.sh check
	@scripts/package-check.sh $(RELDIR) build/package-check

clean:
	rm -rf build

# The USB bridge's firmware (docs/bridge.md), and flashing it through the
# boot loader of a Nano or Uno: PORT is its serial device, FLASH_BAUD 57600
# for the old Nano boot loader.
FIRMWARE_DIR := build/firmware
FLASH_BAUD ?= 115200
firmware:
	@scripts/install-deps.sh firmware
	$(MAKE) -C firmware OUT=$(CURDIR)/$(FIRMWARE_DIR)

flash: firmware
	@test -n "$(PORT)" || { echo "make flash: PORT=/dev/ttyUSB0 (das Gerät der Bridge) angeben" >&2; exit 2; }
	avrdude -p atmega328p -c arduino -P $(PORT) -b $(FLASH_BAUD) -U flash:w:$(FIRMWARE_DIR)/brennix-bridge.hex:i
