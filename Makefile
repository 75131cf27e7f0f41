# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
BIN := build/release/bin

.PHONY: deps build run test test-release test-asan test-tsan fuzz bench format clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release

run: build
	$(BIN)/kestrin-cli --help

test: deps test-release test-asan test-tsan

test-release:
	cmake --preset release
	cmake --build --preset release
	ctest --preset release

test-asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
