# The two commands a new checkout needs: `make example` and `make test`.
# Both first install what is missing, then configure and build.

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Warnings are errors in every build that `make test` makes.
WERROR     ?= OFF

.PHONY: all setup build test unit-test asan-test tsan-test fuzz fuzz-smoke example example-diff package screenshot bench microbench clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DQRX_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# Every test: the unit and lit suites on the normal build, the same suites on
# an AddressSanitizer/UndefinedBehaviorSanitizer build and on a ThreadSanitizer
# build (with two large links), and a short run of each fuzz target.
test: WERROR = ON
test: unit-test asan-test tsan-test fuzz-smoke

unit-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan-test: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DQRX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQRX_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The suites again on a ThreadSanitizer build, then two links of the
# generated 100S program with every report, large enough that the link's
# threads start; any report fails it.
tsan-test: setup
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DQRX_TSAN=ON -DQRX_WERROR=$(WERROR)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	bash tests/tsan/run.sh $(TSAN_BUILD) $(JOBS)

fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQRX_FUZZ=ON -DQRX_TESTS=OFF -DQRX_WERROR=$(WERROR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-smoke: fuzz
	bash tests/fuzz/smoke.sh $(FUZZ_BUILD)/bin

example: build
	bash examples/motor/run.sh $(BUILD)/bin
	bash examples/motor/run-library.sh $(BUILD)/bin

# The example's next version linked and compared with it by qrxdiff.
example-diff: example
	bash examples/motor/next/run.sh $(BUILD)/bin

# The Debian package $(BUILD)/qrxlnk_VERSION_ARCH.deb: the programs stripped,
# their man pages, the schemas, bash completion and the docs (README,
# "Installing"). `make test` builds it once more and checks it.
package: build
	cmake --build $(BUILD) --target package

# Link times, peak memory and the I/O floor of the generated workloads; fails
# when a speed or memory goal is missed.
# The example's HTML report as headless Chromium draws it, with .text
# clicked, and the comparison page of the example and its next version: the
# pictures the README shows. The same checks as the browser tests run on the
# pages first.
screenshot: build
	bash examples/motor/run.sh $(BUILD)/bin > /dev/null
	/usr/bin/python3 tests/browser/check_page.py examples/motor/out/motor.html --report examples/motor/out/motor.json \
	  --select .text --screenshot docs/images/example-report.png --size 1280x1100
	bash examples/motor/next/run.sh $(BUILD)/bin > /dev/null
	cd examples/motor/next/out && $(CURDIR)/$(BUILD)/bin/qrxdiff --format json base.json motor.json > diff.json && \
	  /usr/bin/python3 $(CURDIR)/tests/browser/check_diff_page.py diff.html --old base.json --new motor.json --diff diff.json \
	    --screenshot $(CURDIR)/docs/images/example-diff.png --size 1280x1100

bench: build
	python3 bench/run.py $(BUILD)/bin

# The phases one by one, on the generated 100S workload.
microbench: build
	python3 bench/gen.py $(BUILD)/bench/micro-100S --workload 100S
	$(BUILD)/bin/qrx_microbench $(BUILD)/bench/micro-100S

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
