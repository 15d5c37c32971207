# The two everyday commands are `make test` and `make run`.
BUILD_DIR    ?= build
BUILD_TYPE   ?= RelWithDebInfo
PREFIX       ?= /usr/local
FUZZ_SECONDS ?= 300

.PHONY: all deps configure build test test-sanitize bench fuzz run install deb deb-check screenshots translations format format-check clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DMARQUELLE_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j 2

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
test-sanitize: deps
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARQUELLE_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" >/dev/null
	@cmake --build build-sanitize
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  ctest --test-dir build-sanitize --output-on-failure -j 2

bench: build
	@$(BUILD_DIR)/bench/marquelle-bench

# Builds the fuzz targets with clang and sanitizers and runs each for FUZZ_SECONDS; new findings
# land in build-fuzz/<target>-artifacts, to be copied into fuzz/corpus/<target> once mended.
FUZZ_TARGETS := metadata iptc rewriter registry carry template

fuzz: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMARQUELLE_FUZZ=ON -DMARQUELLE_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz --target $(FUZZ_TARGETS:%=%_fuzzer)
	@mkdir -p build-fuzz/metadata-corpus && cp -n tests/data/camera/*.jpg build-fuzz/metadata-corpus/
	@set -e; for target in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/$$target-corpus build-fuzz/$$target-artifacts; \
	  cp -n fuzz/corpus/$$target/* build-fuzz/$$target-corpus/; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp build-fuzz/fuzz/$${target}_fuzzer build-fuzz/$$target-corpus -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -max_len=65536 -artifact_prefix=build-fuzz/$$target-artifacts/ -print_final_stats=1; \
	done

# translations/marquelle.ts (the template of the wizard's texts) and every language's
# translations/marquelle_<lang>.ts brought up to the texts of the sources (Qt's lupdate).
translations: configure
	@cmake --build $(BUILD_DIR) --target update_translations

# The sources in the house style (.clang-format); format-check fails on any file that is not.
FORMAT_FILES = git ls-files '*.cpp' '*.h'
format: deps
	@$(FORMAT_FILES) | xargs clang-format-14 -i
format-check: deps
	@$(FORMAT_FILES) | xargs clang-format-14 --dry-run --Werror

run: build
	@$(BUILD_DIR)/src/app/marquelle

# The programs, the wizard's translations, the help document, the man pages, the completion, the
# desktop entry, its AppStream metainfo and the icon under $(PREFIX).
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package, $(DEB_DIR)/marquelle_<version>_<architecture>.deb: an optimised build with
# Debian's compiler and hardening flags, laid out under /usr as `make install` lays it out.
DEB_DIR ?= build-deb
deb: deps
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(DEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DBUILD_TESTING=OFF -DMARQUELLE_BENCH=OFF -DMARQUELLE_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build $(DEB_DIR)
	@rm -f $(DEB_DIR)/marquelle_*.deb
	@cd $(DEB_DIR) && cpack
# The package as a user's system sees it: its contents, lintian, both programs run from it
# unpacked, every library they load provided by what it depends on, and apt resolving it.
deb-check: deb
	@tools/check-deb.sh $(DEB_DIR)/marquelle_*.deb

# Every window as an X server shows it, in $(BUILD_DIR)/screenshots (needs xvfb-run); the Files
# page lists the photos found below SCREENSHOT_PHOTOS.
SCREENSHOT_PHOTOS ?= tests/data
screenshots: build
	@cmake --build $(BUILD_DIR) --target ui_screenshots
	@command -v xvfb-run >/dev/null || { echo "make screenshots: needs xvfb-run (Debian package xvfb)" >&2; exit 1; }
	@rm -rf $(BUILD_DIR)/screenshots-home
	@XDG_CONFIG_HOME=$(CURDIR)/$(BUILD_DIR)/screenshots-home/config XDG_DATA_HOME=$(CURDIR)/$(BUILD_DIR)/screenshots-home/data \
	  xvfb-run -a -s "-screen 0 1024x768x24" $(BUILD_DIR)/tests/ui_screenshots $(BUILD_DIR)/screenshots $(SCREENSHOT_PHOTOS)
	@echo "screenshots in $(BUILD_DIR)/screenshots"

clean:
	rm -rf $(BUILD_DIR) build-fuzz build-sanitize $(DEB_DIR)
