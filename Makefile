# Quillmar/2 for Linux.  "make run" starts the program on its embedded
# defaults in ./run; "make test" runs every test, then each fuzz target
# briefly; "make fuzz" runs each fuzz target for FUZZ_SECONDS.
BUILD ?= build
JOBS ?= $(shell nproc)
RUNDIR ?= $(CURDIR)/run
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
# What "make test" gives each fuzz run (14 runs).
FUZZ_CHECK_SECONDS ?= 2

.PHONY: deps configure build run test test-asan test-tsan bench clean fuzz-build fuzz fuzz-check

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/start-quillmar.sh "$(RUNDIR)" "$(BUILD)"

test: build
	@scripts/check-includes.sh
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory fuzz-check
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-tsan

# The fuzz targets: clang, ASan and UBSan, in a build folder of their own.
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQM_BUILD_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@scripts/run-fuzz.sh "$(FUZZ_BUILD)" $(FUZZ_SECONDS)

fuzz-check: fuzz-build
	@scripts/run-fuzz.sh "$(FUZZ_BUILD)" $(FUZZ_CHECK_SECONDS)

# Sanitizer builds, each in its own folder.  test-asan runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer; test-tsan runs the tests
# with threads (job workers, cross-thread messages, the scanner and SANE
# bridge, image operations in bands of rows) under ThreadSanitizer.  Any
# finding fails its test.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SANITIZER_FILES := $(CURDIR)/tests/sanitizers
SANITIZED_CONFIG := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_BENCH=OFF
TSAN_TARGETS := copier_tests pm_tests scanner_tests dos_tests imaging_tests
TSAN_TESTS := ^(Spools/Print|Print|ScanPass|SaneScanPass|JobTest|StartupTest|WorkerTexts|NextPageTest|Pm\.|SaneBridge|Simulator|Scl|Scan|GoldenPages|Threads|ImagingBands|ImagingPinned)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(SANITIZED_CONFIG) -DQM_SANITIZE=address,undefined >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:strict_string_checks=1 \
	  LSAN_OPTIONS=suppressions=$(SANITIZER_FILES)/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) $(SANITIZED_CONFIG) -DQM_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && \
	  TSAN_OPTIONS=suppressions=$(SANITIZER_FILES)/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -R '$(TSAN_TESTS)'

bench: build
	@scripts/run-bench.sh "$(CURDIR)/$(BUILD)"

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
