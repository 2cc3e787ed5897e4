# Pelloran: `make run` builds and starts the program, `make test` builds and
# runs every test, `make deb` makes the Debian package, `make windows` the
# Windows zip and setup program. Each installs the Debian packages it needs first.

BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_TIME  ?= 5
PREFIX     ?= /usr/local

.PHONY: all deps run demo screenshot test build-release build-test fuzz bench format tidy clean install \
        deb windows-deps windows-build windows windows-test

all: build-release

deps:
	@sh scripts/install-deps

build-release: deps
	cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLORAN_TESTS=OFF \
	    -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX))
	cmake --build $(BUILD)/release -j $(JOBS)

DEMO       ?= $(BUILD)/demo

# The window on a demo ROM of our own, in a folder of its own under the build.
run: demo
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set): 'make screenshot' draws the window into docs/screenshot.png instead."; \
	else \
	    cd $(DEMO) && "$(abspath $(BUILD))/release/app/pelloran"; \
	fi

demo: build-release
	mkdir -p $(DEMO)
	$(BUILD)/release/tools/demo_rom/make_demo_rom $(DEMO)/demo.gba
	cp resources/pokeroms.ini $(DEMO)/pokeroms.ini

# The window on the demo ROM with a picture exported and that picture's
# species window, drawn offscreen, and the contact sheet of the demo ROM's
# Pokémon bank.
screenshot: demo
	cd $(DEMO) && QT_QPA_PLATFORM=offscreen "$(abspath $(BUILD))/release/tools/screenshot/pelloran-screenshot" \
	    "$(CURDIR)/docs/screenshot.png" "$(CURDIR)/docs/species.png"
	cd $(DEMO) && "$(abspath $(BUILD))/release/cli/pelloran-cli" sheet demo.gba 1 "$(CURDIR)/docs/sheet.png"

# The release build installed under PREFIX, e.g. make install PREFIX=~/.local
install: build-release
	cmake --install $(BUILD)/release --prefix $(PREFIX)

# The Debian package, from a release build of its own for /usr with the
# hardening Debian builds its packages with, checked as the test run checks it.
DEB        = $(BUILD)/deb
DEB_FLAGS  = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

deb: deps
	cmake -S . -B $(DEB)/build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLORAN_TESTS=OFF \
	    -DCMAKE_INSTALL_PREFIX=/usr \
	    -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB)/build -j $(JOBS)
	rm -f $(DEB)/pelloran_*.deb
	cd $(DEB)/build && cpack -G DEB -B $(abspath $(DEB))/build/cpack \
	    -D CPACK_OUTPUT_FILE_PREFIX=$(abspath $(DEB))
	sh tests/debian_package_test.sh $(DEB)/pelloran_$(PELLORAN_VERSION)_amd64.deb $(PELLORAN_VERSION) \
	    $(DEB)/build/tools/demo_rom/make_demo_rom

build-test: deps
	cmake -S . -B $(BUILD)/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DPELLORAN_WERROR=ON -DPELLORAN_SANITIZE=ON
	cmake --build $(BUILD)/test -j $(JOBS)

test: build-test
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz

# The fuzzers run briefly on every test run; longer runs: make fuzz FUZZ_TIME=600
fuzz: deps
	CXX=clang++ cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DPELLORAN_WERROR=ON -DPELLORAN_TESTS=OFF -DPELLORAN_APP=OFF -DPELLORAN_FUZZ=ON
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target lz77_fuzz romdb_fuzz image_fuzz tables_fuzz history_fuzz
	mkdir -p $(BUILD)/fuzz/corpus/lz77 $(BUILD)/fuzz/corpus/romdb $(BUILD)/fuzz/corpus/image $(BUILD)/fuzz/corpus/tables $(BUILD)/fuzz/corpus/history
	@for target in lz77 romdb image tables history; do \
	    echo "fuzzing $$target for $(FUZZ_TIME) s"; \
	    $(BUILD)/fuzz/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_TIME) -print_final_stats=1 \
	        $(BUILD)/fuzz/corpus/$$target fuzz/seeds/$$target > $(BUILD)/fuzz/$$target.log 2>&1 \
	        || { cat $(BUILD)/fuzz/$$target.log; exit 1; }; \
	    grep -h "stat::number_of_executed_units" $(BUILD)/fuzz/$$target.log; \
	done

bench: deps
	cmake -S . -B $(BUILD)/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DPELLORAN_TESTS=OFF -DPELLORAN_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	@echo "Benchmarks built in $(BUILD)/bench/bench/"

# Our C++ sources, as git knows them (nothing under build/).
SOURCES     = $(shell git ls-files '*.cpp' '*.h')

# Rewrites the sources in the style of .clang-format.
format: deps
	clang-format -i $(SOURCES)

# The checks of .clang-tidy over the files the test build compiles; that
# build also makes the generated sources and headers they include.
tidy: build-test
	run-clang-tidy -quiet -j $(JOBS) -p $(BUILD)/test '^(?!.*/$(notdir $(BUILD))/).*\.cpp$$'

clean:
	rm -rf $(BUILD)

# The Windows programs, cross-built with mingw-w64 against a static Qt that
# scripts/windows-qt builds once from Debian's sources and keeps in
# ~/.cache/pelloran. One build tree serves the zip and the tests under Wine.
WINDOWS         = $(BUILD)/windows
PELLORAN_VERSION = $(shell sed -n 's/^project.Pelloran VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WINDOWS_ZIP     = $(WINDOWS)/pelloran-$(PELLORAN_VERSION)-windows-x64.zip
WINDOWS_SETUP   = $(WINDOWS)/pelloran-$(PELLORAN_VERSION)-windows-x64-setup.exe
WINDOWS_QT      = $(shell sh scripts/windows-qt --prefix)
WINEPREFIX_TEST = $(abspath $(WINDOWS))/build/wine

windows-deps: deps
	@sh scripts/install-deps-windows
	JOBS=$(JOBS) sh scripts/windows-qt

# The Linux build's folder is named for the test that compares the two consoles.
windows-build: windows-deps
	cmake -S . -B $(WINDOWS)/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_FIND_ROOT_PATH=$(WINDOWS_QT) -DQT_HOST_PATH=/usr \
	    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
	    -DPELLORAN_WERROR=ON -DPELLORAN_LINUX_BUILD=$(abspath $(BUILD))/release

windows: windows-build
	cmake --build $(WINDOWS)/build -j $(JOBS) --target pelloran pelloran-cli
	rm -rf $(WINDOWS)/zip $(WINDOWS_ZIP)
	mkdir -p $(WINDOWS)/zip
	cp $(WINDOWS)/build/app/pelloran.exe $(WINDOWS)/build/cli/pelloran-cli.exe \
	    resources/pokeroms.ini docs/pokeroms.md README.md $(WINDOWS)/zip/
	cp LICENSE $(WINDOWS)/zip/LICENSE.txt
	cd $(WINDOWS)/zip && zip -q -X -9 $(abspath $(WINDOWS_ZIP)) *
	rm -f $(WINDOWS_SETUP)
	cd $(WINDOWS)/build && cpack -G NSIS -B $(abspath $(WINDOWS))/build/cpack \
	    -D CPACK_OUTPUT_FILE_PREFIX=$(abspath $(WINDOWS))
	@echo "$(WINDOWS_ZIP)"
	@echo "$(WINDOWS_SETUP)"

# Every test program built for Windows and run under Wine through CTest, in a
# Wine prefix of the build's own. One Wine server is kept for the whole run
# (without it a test may lose its connection to a server that just ended),
# and its services are started first, away from the pipes CTest reads. The
# window tests draw offscreen: no display is used even where there is one,
# except by the test of the window under Wine's own driver, which starts a
# display (Xvfb) of its own.
# A test that fails is run once more before it counts: under load Wine now
# and then loses a program it started (no output, exit 1).
windows-test: windows-build build-release
	cmake --build $(WINDOWS)/build -j $(JOBS)
	@set -e; . cmake/wine-locale.sh; \
	export WINEPREFIX=$(WINEPREFIX_TEST) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="; \
	unset DISPLAY WAYLAND_DISPLAY; mkdir -p $$WINEPREFIX; \
	wineserver -k 2>/dev/null || true; \
	wineserver -p; \
	wine wineboot --init </dev/null >/dev/null 2>&1; \
	status=0; (cd $(WINDOWS)/build && ctest --output-on-failure --repeat until-pass:2 -j $(JOBS)) || status=$$?; \
	wineserver -k || true; \
	exit $$status
