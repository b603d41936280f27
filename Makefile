# make test  - install what is missing, build both configurations, run every test
# make run   - install what is missing, build, start the task service and the configuration manager
# make bench - build the portable libraries optimised and run the benchmarks
JOBS ?= $(shell nproc)

.PHONY: test run deps native win32 bench clean

deps:
	@tools/install-deps

native: deps
	cmake --preset native >/dev/null
	cmake --build build/native -j $(JOBS)

win32: deps
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS)

test: native win32
	ctest --test-dir build/native -j $(JOBS) --output-on-failure
	tools/wine-ctest build/win32 -j $(JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/*/bench/*_bench; do echo "== $$b"; $$b; done

run: win32
	tools/run build/win32

clean:
	rm -rf build
