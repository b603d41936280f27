# make test  - install what is missing, build every configuration, run every test
# make run   - install what is missing, build the programs and start them under Wine
# make bench - build the portable libraries optimised and run the benchmarks, then the FTP
#              benchmark, the service's answers while runs start and end, and Settings' answers
#              beside the service under Wine
JOBS ?= $(shell nproc)

.PHONY: test run deps native win64 win32 bench clean

deps:
	@tools/install-deps

native: deps
	cmake --preset native >/dev/null
	@tools/stage "native build" cmake --build build/native -j $(JOBS)

win64: deps
	cmake --preset win64 >/dev/null
	@tools/stage "64-bit Windows build" cmake --build build/win64 -j $(JOBS)

# The 32-bit build is kept compiling everywhere; its tests need a machine that runs 32-bit
# programs.
win32: deps
	cmake --preset win32 >/dev/null
	@tools/stage "32-bit Windows build" cmake --build build/win32 -j $(JOBS)

# The stages overlap where they do not need each other (tools/test-all says how).
test: deps
	@tools/test-all $(JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/*/bench/*_bench; do echo "== $$b"; $$b; done
	cmake --preset win64 >/dev/null
	cmake --build build/win64 -j $(JOBS) --target ftp_bench_win32 service_host_bench_win32
	@echo "== inetkit/bench/run-ftp-bench"; inetkit/bench/run-ftp-bench build/win64
	@echo "== service_host_bench_win32 runs"; ZV_NO_HEAP_CHECKS=1 tools/with-own-display tools/wine-run build/win64/bin/service_host_bench_win32.exe runs
	@echo "== service_host_bench_win32 settings"; ZV_NO_HEAP_CHECKS=1 tools/with-own-display tools/wine-run build/win64/bin/service_host_bench_win32.exe settings

run: deps
	@tools/run

clean:
	rm -rf build
