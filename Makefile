# Thin wrapper around CMake. `make run` and `make test` do all set-up themselves.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run serve bench fuzz install package clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The desktop window where a display exists, otherwise the standalone service.
run: build
	bash scripts/run.sh $(BUILD_DIR)

serve: build
	$(BUILD_DIR)/kestrelle-serve

bench: build
	bash bench/run.sh $(BUILD_DIR)

fuzz: deps
	cmake -S . -B $(BUILD_DIR)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELLE_BUILD_FUZZERS=ON -DKESTRELLE_BUILD_DESKTOP=OFF
	cmake --build $(BUILD_DIR)-fuzz -j $(JOBS) --target fuzzers
	bash fuzz/run.sh $(BUILD_DIR)-fuzz

install: build
	cmake --install $(BUILD_DIR)

# A Debian package (CPack) in $(BUILD_DIR): kestrelle_VERSION_ARCH.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-fuzz
