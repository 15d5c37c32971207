# The two everyday commands are `make test` and (once the wizard exists) `make run`.
BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps configure build test bench run clean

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

run:
	@echo "make run: the wizard is not part of the build yet; stamping runs through the core library." >&2
	@exit 1

clean:
	rm -rf $(BUILD_DIR)
