# make test  - install what is missing, build both configurations, run every test
# make run   - install what is missing, build, start the task service and the configuration manager
# make bench - run the benchmarks (native build)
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

bench: native
	@for b in build/native/*/bench/*_bench; do echo "== $$b"; $$b; done

run: win32
	tools/run build/win32

clean:
	rm -rf build
