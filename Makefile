# The two everyday commands are `make test` and (once the wizard exists) `make run`.
BUILD_DIR    ?= build
BUILD_TYPE   ?= RelWithDebInfo
FUZZ_SECONDS ?= 600

.PHONY: all deps configure build test bench fuzz run clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j 2

bench: build
	@$(BUILD_DIR)/bench/marquelle-bench

# Builds the fuzz targets with clang and sanitizers and runs each for FUZZ_SECONDS; new findings
# land in build-fuzz/<target>-artifacts, to be copied into fuzz/corpus/<target> once mended.
FUZZ_TARGETS := metadata iptc

fuzz: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMARQUELLE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz --target $(FUZZ_TARGETS:%=%_fuzzer)
	@mkdir -p build-fuzz/metadata-corpus && cp -n tests/data/*.jpg build-fuzz/metadata-corpus/
	@set -e; for target in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/$$target-corpus build-fuzz/$$target-artifacts; \
	  cp -n fuzz/corpus/$$target/* build-fuzz/$$target-corpus/; \
	  build-fuzz/fuzz/$${target}_fuzzer build-fuzz/$$target-corpus -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -max_len=65536 -artifact_prefix=build-fuzz/$$target-artifacts/ -print_final_stats=1; \
	done

run:
	@echo "make run: the wizard is not part of the build yet; photos are stamped with $(BUILD_DIR)/src/cli/marquelle-cli." >&2
	@exit 1

clean:
	rm -rf $(BUILD_DIR) build-fuzz
