# The two commands a newcomer needs: `make run` and `make test`.
BUILD    ?= build
CMAKE_ARGS ?=
JOBS     ?= $(shell nproc)

.PHONY: all deps ui configure build app run test test-cpp test-ui bench fuzz clean bundle

all: build

deps:
	@scripts/install-deps.sh

# The interface is built again only when something that feeds it changed: its sources, assets,
# build plug-ins, configuration or installed packages. Folders are listed too, so a deleted or
# renamed file counts as a change. The stamp is written last, so a failed build runs again.
UI_STAMP  := ui/dist/.built
UI_INPUTS := $(shell find ui/src ui/public ui/build ui/index.html ui/package.json ui/package-lock.json \
                          ui/vite.config.ts ui/tsconfig.json ui/tsconfig.app.json ui/tsconfig.node.json \
                          ui/.npmrc 2>/dev/null) \
             $(wildcard ui/node_modules/.install-stamp)

ui: deps $(UI_STAMP)

$(UI_STAMP): $(UI_INPUTS) | deps
	@cd ui && npm run --silent build
	@touch $@

# Configuring once is enough: Ninja runs CMake again by itself when a CMakeLists.txt changes.
# CMAKE_ARGS on the command line always reconfigure.
configure:
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(CMAKE_ARGS)" ]; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null; fi

build: ui configure
	@cmake --build $(BUILD) -j $(JOBS)

# The app alone: the test programs are built by `make test`, not before every start. The
# executable carries the interface and everything else it runs on.
app: ui configure
	@cmake --build $(BUILD) -j $(JOBS) --target Wisps

# Development mode: the stand-in backend is found by walking up from the repository.
run: app
	./$(BUILD)/Wisps

# A relocatable folder that runs from anywhere: `make bundle BUNDLE=~/Wisps BUNDLE_VERSION=1.0.0`.
BUNDLE         ?= $(BUILD)/bundle
BUNDLE_VERSION ?= $(shell cat backend/VERSION)
bundle: app
	@scripts/make_bundle.sh $(BUILD)/Wisps $(BUNDLE) $(BUNDLE_VERSION)

test: build
	@scripts/test-all.sh $(BUILD) $(JOBS)

bench: ui
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWISPS_BUILD_BENCH=ON -DWISPS_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@mkdir -p $(BUILD)-bench/bench-results
	@bash -o pipefail -c 'bench/run-all.sh $(BUILD)-bench | tee $(BUILD)-bench/bench-results/run-all.txt'
	@python3 bench/shell_bench.py $(BUILD)-bench
	@python3 bench/report.py $(BUILD)-bench

# Fuzzing needs clang and its sanitizer runtime, which the everyday build does not.
fuzz: deps
	@dpkg-query -W clang libclang-rt-dev >/dev/null 2>&1 || apt-get install -y -qq clang libclang-rt-dev
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DWISPS_BUILD_FUZZ=ON -DWISPS_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all
	@tests/fuzz/run.sh $(BUILD)-fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz ui/dist
