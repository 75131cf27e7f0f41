# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
BIN := build/release/bin

.PHONY: deps build run test test-release test-cli test-asan test-tsan package install fuzz bench format clean

FUZZ_SECONDS ?= 60
FUZZERS := pack_reader smali_driver java_view

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release

SAMPLE := samples/demo-app

# The main job on the embedded sample: the window on it where a display exists; otherwise analyse it
# and show its main activity as the window would.
run: build
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	    $(BIN)/kestrin $(SAMPLE); \
	else \
	    echo "make run: no display; analysing $(SAMPLE) on the command line"; \
	    $(BIN)/kestrin-cli analyze $(SAMPLE) && $(BIN)/kestrin-cli show $(SAMPLE) com.kestrin.demo.MainActivity; \
	fi

# The Debian package of both programs, in build/release (kestrin_<version>_<arch>.deb).
package: build
	cd build/release && cpack -G DEB

# Installs both programs with their desktop entry, icon and manual pages below PREFIX (DESTDIR is
# honoured, for staging).
PREFIX ?= /usr/local
install: build
	cmake --install build/release --prefix $(PREFIX)

test: deps test-release test-cli test-asan test-tsan

test-release:
	cmake --preset release
	cmake --build --preset release
	ctest --preset release

# The command line built without the window, as on a machine without Qt; its end-to-end tests.
test-cli:
	cmake --preset cli
	cmake --build --preset cli
	ctest --preset cli

test-asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# Runs each fuzzer for FUZZ_SECONDS from the seeds the test builders write; findings land in build/fuzz/.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	build/fuzz/bin/kestrin-fuzz-seeds build/fuzz/seeds
	rm -rf build/fuzz/sample-run && mkdir -p build/fuzz/sample-run/tmp build/fuzz/sample-run/data
	APPDATA=$(CURDIR)/build/fuzz/sample-run/data TMPDIR=$(CURDIR)/build/fuzz/sample-run/tmp \
	    build/fuzz/bin/kestrin-cli analyze $(SAMPLE) --save > /dev/null 2>&1
	n=0; for f in $$(find build/fuzz/sample-run -type f | sort); do \
	    n=$$((n + 1)); cp "$$f" build/fuzz/seeds/pack_reader/sample-$$n.pack; done
	for d in smali_driver java_view; do mkdir -p build/fuzz/seeds/$$d; \
	    n=0; for f in $$(find samples/demo-app tests/decompiler/samples tests/decompiler/java -name '*.smali' | sort); do \
	        n=$$((n + 1)); cp "$$f" build/fuzz/seeds/$$d/seed-$$n.smali; done; done
	set -e; for f in $(FUZZERS); do \
	    mkdir -p build/fuzz/corpus/$$f build/fuzz/findings/$$f; \
	    dict=; if [ -f fuzz/$$f.dict ]; then dict=-dict=fuzz/$$f.dict; fi; \
	    build/fuzz/bin/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
	        $$dict -artifact_prefix=build/fuzz/findings/$$f/ build/fuzz/corpus/$$f build/fuzz/seeds/$$f; \
	done

bench: build
	$(BIN)/serial_bench
	$(BIN)/smali_bench
	$(BIN)/translate_bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
