# Builds, runs and tests Tintovo through the CMake presets in CMakePresets.json.
#
#   make [build]        install what is missing, configure and build
#   make run            the same, then start the program
#   make test           the same with the test tools, then run every test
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

# dev and ci build in build/, release in build-release/ (see CMakePresets.json).
BUILD_DIR = $(if $(filter release,$(PRESET)),build-release,$(if $(filter asan,$(PRESET)),build-asan,build))

DEPS      = bash scripts/install-deps.sh
CONFIGURE = cmake --preset $(PRESET)
BUILD     = cmake --build --preset $(PRESET) --parallel $(JOBS)

.PHONY: build run test bench fuzz clean format-check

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

fuzz:
	$(DEPS) test
	cmake --preset fuzz
	cmake --build --preset fuzz --parallel $(JOBS)
	ctest --preset fuzz

clean:
	rm -rf build build-release build-asan build-fuzz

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
