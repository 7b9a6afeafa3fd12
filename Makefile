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

.PHONY: deps configure build run test bench clean fuzz-build fuzz fuzz-check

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

# The fuzz targets: clang, ASan and UBSan, in a build folder of their own.
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQM_BUILD_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@scripts/run-fuzz.sh "$(FUZZ_BUILD)" $(FUZZ_SECONDS)

fuzz-check: fuzz-build
	@scripts/run-fuzz.sh "$(FUZZ_BUILD)" $(FUZZ_CHECK_SECONDS)

bench: build
	@scripts/run-bench.sh "$(CURDIR)/$(BUILD)"

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
