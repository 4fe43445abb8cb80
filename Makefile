# Build and test entry points; both install missing Debian packages first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in a campaign (make fuzz).
FUZZ_TIME  ?= 600
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup configure build run test test-main test-asan test-tsan test-fuzz fuzz clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/app/velmorant

# The main build's tests, the sanitizer builds' and a bounded run of every fuzz target.
test: test-main test-asan test-tsan test-fuzz

test-main: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure

test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVM_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target vm_sanitized_tests
	@cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) -L sanitized --output-on-failure

# The link tests under ThreadSanitizer: the link's threads, locks and events. Qt is not built with
# the sanitizer, so accesses made inside Qt's own code are not reported (its synchronisation is).
# Every tests/link/.../tst_*.cpp, nested folders included: tests/link/discovery/tst_x.cpp is link_discovery_tst_x.
LINK_TESTS := $(subst /,_,$(patsubst tests/%.cpp,%,$(shell find tests/link -name 'tst_*.cpp')))
test-tsan: setup
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVM_SANITIZE_THREAD=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(LINK_TESTS)
	@cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
	  ctest -j $(JOBS) -L link --output-on-failure

# The libFuzzer targets (clang): each runs from its seed corpus in fuzz/corpus/<target>/ for a
# bounded number of inputs (VM_FUZZ_RUNS, at most VM_FUZZ_MAX_TIME seconds).
FUZZ_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVM_FUZZ=ON -DVM_BUILD_TESTS=OFF -DVM_FUZZ_CAMPAIGN_TIME=$(FUZZ_TIME) $(CMAKE_ARGS) >/dev/null
test-fuzz: setup
	@$(FUZZ_CONFIGURE)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vm_fuzzers
	@cd $(FUZZ_BUILD) && ctest -j $(JOBS) -L '^fuzz$$' --output-on-failure

# A fuzzing campaign: every target for FUZZ_TIME seconds, JOBS at a time, each growing its corpus in
# fuzz/corpus/<target>/ (what it adds stays there for the next campaign; crash inputs go to
# $(FUZZ_BUILD)/fuzz/artifacts/<target>/).
fuzz: setup
	@$(FUZZ_CONFIGURE)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vm_fuzzers
	@cd $(FUZZ_BUILD) && ctest -j $(JOBS) -L '^campaign$$' --output-on-failure

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
