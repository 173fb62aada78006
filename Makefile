# Builds, runs and tests Tintovo through the CMake presets in CMakePresets.json.
#
#   make [build]        install what is missing, configure and build
#   make run            the same, then start the program
#   make test           the same with the test tools, then run every test
#   make bench          build and run the benchmarks (the CMake target "bench")
#   make clean          remove the build folders
#
# PRESET=dev (default), ci (warnings are errors) or release; JOBS defaults to the core count.

PRESET ?= dev
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)

# dev and ci build in build/, release in build-release/ (see CMakePresets.json).
BUILD_DIR = $(if $(filter release,$(PRESET)),build-release,build)

DEPS      = bash scripts/install-deps.sh
CONFIGURE = cmake --preset $(PRESET)
BUILD     = cmake --build --preset $(PRESET) --parallel $(JOBS)

.PHONY: build run test bench clean

build:
	$(DEPS) run
	$(CONFIGURE)
	$(BUILD)

run: build
	./$(BUILD_DIR)/tintovo

test:
	$(DEPS) test
	$(CONFIGURE)
	$(BUILD)
	ctest --preset $(PRESET) --parallel $(JOBS)

bench:
	$(DEPS) run
	$(CONFIGURE)
	$(BUILD) --target bench

clean:
	rm -rf build build-release
