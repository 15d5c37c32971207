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

# Builds the fuzz targets with clang and sanitizers and runs the metadata fuzzer; new findings
# land in build-fuzz/artifacts, to be copied into fuzz/corpus/metadata once mended.
fuzz: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMARQUELLE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz --target metadata_fuzzer
	@mkdir -p build-fuzz/corpus build-fuzz/artifacts
	@cp -n fuzz/corpus/metadata/* tests/data/*.jpg build-fuzz/corpus/
	@build-fuzz/fuzz/metadata_fuzzer build-fuzz/corpus -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -rss_limit_mb=2048 -max_len=65536 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1

run:
	@echo "make run: the wizard is not part of the build yet; photos are stamped with $(BUILD_DIR)/src/cli/marquelle-cli." >&2
	@exit 1

clean:
	rm -rf $(BUILD_DIR) build-fuzz
