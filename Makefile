# Builds, runs and tests Tintovo through the CMake presets in CMakePresets.json.
#
#   make [build]        install what is missing, configure and build
#   make run            the same, then start the program
#   make test           the same with the test tools, then run every test
#   make test-repeat    the same, then the whole suite RUNS times in a row with each test's
#                       pass rate (RUNS=10; CORES=0,1 pins it, LOAD=N adds N processes of CPU
#                       load; scripts/test-repeat.sh)
#   make bench          build and run the benchmarks (the CMake target "bench")
#   make fuzz           fuzz the colour core for a bounded time (clang's libFuzzer)
#   make package-check  after make test: build, install, start and lint the .deb
#   make format-check   fail if any C++ source differs from the clang-format style
#   make fresh-check    as root: make run and make test on a minimal Debian made with debootstrap
#   make clean          remove the build folders
#
# PRESET=dev (default), ci (warnings are errors), asan (address and undefined-behaviour
# sanitizers) or release; JOBS defaults to the core count.

PRESET ?= dev
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)

# dev builds in build/, every other preset in build-PRESET/ (see CMakePresets.json), so that
# switching presets rebuilds nothing.
BUILD_DIR = $(if $(filter dev,$(PRESET)),build,build-$(PRESET))

DEPS      = bash scripts/install-deps.sh
CONFIGURE = cmake --preset $(PRESET)
BUILD     = cmake --build --preset $(PRESET) --parallel $(JOBS)

.PHONY: build run test test-repeat bench fuzz clean format-check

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

RUNS ?= 10
test-repeat:
	$(DEPS) test
	$(CONFIGURE)
	$(BUILD)
	bash scripts/test-repeat.sh --preset $(PRESET) --runs $(RUNS) $(if $(CORES),--cores $(CORES)) \
		$(if $(LOAD),--load $(LOAD)) $(if $(filter-out file,$(origin JOBS)),--jobs $(JOBS))

bench:
	$(DEPS) run
	$(CONFIGURE)
	$(BUILD) --target bench

fuzz:
	$(DEPS) test
	cmake --preset fuzz
	cmake --build --preset fuzz --parallel $(JOBS)
	ctest --preset fuzz

clean:
	rm -rf build build-ci build-release build-asan build-fuzz

format-check:
	$(DEPS) format
	bash scripts/format-check.sh

# After `make test`: build the .deb from the same build folder, install it, start and close the
# installed program under Xvfb, and run lintian on the package (packaging/check-package.sh).
.PHONY: package-check
package-check:
	bash packaging/check-package.sh $(BUILD_DIR)

# The README's two commands on a fresh, minimal Debian bookworm made with debootstrap, as root
# from root's home and as a user with sudo from theirs (scripts/fresh-check.sh; needs root).
.PHONY: fresh-check
fresh-check:
	$(DEPS) fresh
	bash scripts/fresh-check.sh
