# Front door. `make run` starts Corvane, `make test` runs every test; both install what is missing.
JOBS          ?= $(shell nproc)
BUILD_DIR     ?= build
BENCH_DIR     ?= build-bench
FUZZ_DIR      ?= build-fuzz
FUZZ_SECONDS  ?= 60
SANITIZE      ?= OFF
PREFIX        ?= /usr/local

CMAKE_COMMON  := -G Ninja -Wno-dev

.PHONY: all setup configure build test run install bench fuzz clean

all: build

setup:
	@CORVANE_NODE_PREFIX="$(abspath $(BUILD_DIR))/node" bash scripts/setup.sh

$(BUILD_DIR)/build.ninja: | setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCORVANE_SANITIZE=$(SANITIZE) >/dev/null

configure: setup $(BUILD_DIR)/build.ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

# Builds and starts the application; it starts the runtime daemon or reuses the running one.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane
	@exec $(BUILD_DIR)/app/corvane

# Builds what is installed and copies it below $(PREFIX) (inside $(DESTDIR) when set): the
# programs, the desktop entry and the icons.
install: configure
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane-installables
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR)

# GCC 12 gives false array-bounds and new/delete warnings at -O3; the test build keeps warnings as errors.
bench: setup
	@bash scripts/setup.sh bench/packages.txt
	@cmake -S . -B $(BENCH_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
		-DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON -DCORVANE_WERROR=OFF >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@bash bench/run.sh $(BENCH_DIR)

fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_FUZZ=ON -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz-programs
	@bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	@rm -rf $(BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR)
