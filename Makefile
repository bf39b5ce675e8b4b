# GARVO RHYTHM: two commands on a fresh Debian 12 machine, `make run` and `make test`.

BUILD_DIR  ?= build
TSAN_DIR   ?= build-tsan
ASAN_DIR   ?= build-asan
JOBS       ?= $(shell nproc)
APP        := $(BUILD_DIR)/GarvoRhythm_artefacts/Release/Standalone/GARVO RHYTHM

# Everything the build, the tests and the host checks need from Debian.
DEB_PACKAGES := build-essential cmake ninja-build pkg-config ccache \
	juce-modules-source libgtest-dev libgmock-dev googletest libbenchmark-dev \
	libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
	libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev \
	libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev \
	xvfb xauth xdotool imagemagick lilv-utils liblilv-dev serdi jalv jackd2 valgrind
# Only `make test-hosts` needs these: a full DAW is too big for every test run.
HOST_PACKAGES := ardour

.PHONY: all deps configure build run test bench bench-editor bench-pack test-tsan test-asan install uninstall test-hosts fuzz-state clean

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ]; then \
			echo "Installing missing Debian packages:" $$missing; \
			export DEBIAN_FRONTEND=noninteractive; \
			apt-get update && apt-get install -y $$missing; \
		else \
			echo "These Debian packages are missing. Install them, then run make again:"; \
			echo "  sudo apt-get install -y $$missing"; \
			exit 1; \
		fi; \
	fi

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	"$(APP)"

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGARVO_BUILD_BENCHMARKS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS) --target garvo_bench
	$(BUILD_DIR)/garvo_bench --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# `garvo-rhythm pack` of 100 items with one job and with two (a script, not a timed test).
bench-pack: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target garvo-rhythm garvo_factory_drums
	bench/pack_bench.sh "$(BUILD_DIR)"

# What the standalone app costs with its window open, stopped and playing (20 s each, from
# /proc), on a private X display and a private JACK server with the dummy driver. Prints figures.
bench-editor: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target GarvoRhythm_Standalone garvo_factory_drums
	tests/hosts/with_xvfb.sh bench/editor_cpu.sh "$(APP)"

test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGARVO_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGARVO_ASAN=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
		ctest --output-on-failure -j $(JOBS) -E 'hosts|install'

# For the current user, no root: the app and the CLI in ~/.local/bin, the desktop entry and icon,
# the LV2 and VST3 plug-ins in ~/.lv2 and ~/.vst3, the drum library where every host finds it.
install: build
	packaging/install.sh install "$(BUILD_DIR)"

# Removes exactly what `make install` installed (it keeps a manifest).
uninstall:
	packaging/install.sh uninstall

# Both plug-in formats in Debian's Ardour 7, headless. Not part of `make test`.
test-hosts: build
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(HOST_PACKAGES)"
	tests/hosts/ardour_test.sh "$(CURDIR)" "$(BUILD_DIR)"

# The state fuzzers of `make test` under Valgrind: thousands of damaged saved states through the
# real VST3 and LV2 wrappers, and not one may make the plug-in read or write memory it should not.
# Slow; not part of `make test`.
FUZZ_VALGRIND := valgrind --quiet --exit-on-first-error=yes --error-exitcode=99 --leak-check=no
FUZZ_ENV = HOME="$(abspath $(BUILD_DIR))/tests/hosts/state-fuzz-home" DISPLAY=:65535
fuzz-state: build
	mkdir -p "$(BUILD_DIR)/tests/hosts/state-fuzz-home"
	$(FUZZ_ENV) GARVO_VST3_PLUGIN="$(abspath $(BUILD_DIR))/GarvoRhythm_artefacts/Release/VST3/GARVO RHYTHM.vst3" \
		$(BUILD_DIR)/tests/hosts/garvo_vst3_state_fuzz --cases 3000 --case-timeout 600 \
		--memory-limit-mb 0 --runner "$(FUZZ_VALGRIND)"
	$(FUZZ_ENV) $(BUILD_DIR)/tests/hosts/garvo_lv2_state_fuzz \
		--bundle "$(abspath $(BUILD_DIR))/GarvoRhythm_artefacts/Release/LV2/GARVO RHYTHM.lv2" \
		--cases 2000 --case-timeout 600 --memory-limit-mb 0 --runner "$(FUZZ_VALGRIND)"

clean:
	rm -rf $(BUILD_DIR) $(TSAN_DIR) $(ASAN_DIR)
