# Quillmar/2 for Linux.  "make run" starts the program on its embedded
# defaults in ./run; "make test" runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
RUNDIR ?= $(CURDIR)/run

.PHONY: deps configure build run test bench clean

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

bench: build
	@scripts/run-bench.sh "$(CURDIR)/$(BUILD)"

clean:
	rm -rf $(BUILD)
