# One-command build and test. `make test` on a fresh Debian 12 machine installs what is missing,
# configures, builds with all cores and runs the tests.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
TSAN      ?= build-tsan
FUZZ      ?= build-fuzz
CMAKE_GEN := -G Ninja
# CI=true in the environment (CI services and .ci/run set it) makes every warning an error; a build
# folder configured earlier the other way is configured again.
WERROR    := $(if $(filter true,$(CI)),ON,OFF)

.PHONY: deps run test test-asan test-tsan fuzz-smoke bench clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/.werror-$(WERROR): | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVO_WERROR=$(WERROR)
	rm -f $(BUILD)/.werror-* && touch $@

# The viewer on the demonstration container (DEMO=--key-change: the one due for a key change);
# without a display, the viewer's screens rendered offscreen into $XDG_STATE_HOME/kvo/screens.
DEMO      ?=
run: deps $(BUILD)/.werror-$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target keyshell keyshell-demo
	@bash scripts/run-demo.sh $(BUILD) $(DEMO)

test: deps $(BUILD)/.werror-$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN)/.werror-$(WERROR): | deps
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKVO_SANITIZE=ON -DKVO_BENCH=OFF \
		-DKVO_TEST_WHOLE_PROGRAMS=ON -DKVO_WERROR=$(WERROR)
	rm -f $(ASAN)/.werror-* && touch $@

test-asan: deps $(ASAN)/.werror-$(WERROR)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# The thread sanitizer's build: optimised (its checks make every memory access dear, and a Debug build
# runs the same tests several times slower), with the frames kept for its reports. The suppressions
# name what it reports inside libraries that are not built with it.
# TSAN_TESTS=threads runs only the tests named as starting threads or processes (README, "Build and
# test"); a change of it configures the folder again.
# TSAN_LABELS (a ctest label expression, e.g. 'baselib|pkicore') runs only those libraries' tests.
TSAN_TESTS ?= all
TSAN_ONLY  := $(if $(filter threads,$(TSAN_TESTS)),ON,OFF)
TSAN_LABELS ?=
$(TSAN)/.werror-$(WERROR)-$(TSAN_TESTS): | deps
	cmake -S . -B $(TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVO_TSAN=ON -DKVO_BENCH=OFF \
		-DKVO_TEST_WHOLE_PROGRAMS=ON -DKVO_TSAN_THREAD_TESTS_ONLY=$(TSAN_ONLY) -DKVO_WERROR=$(WERROR)
	rm -f $(TSAN)/.werror-* && touch $@

test-tsan: deps $(TSAN)/.werror-$(WERROR)-$(TSAN_TESTS)
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/cmake/tsan.supp" \
		ctest --output-on-failure -j $(JOBS) $(if $(TSAN_LABELS),-L '^($(TSAN_LABELS))$$')

$(FUZZ)/.werror-$(WERROR): | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKVO_FUZZ=ON -DKVO_TESTS=OFF -DKVO_BENCH=OFF -DKVO_WERROR=$(WERROR)
	rm -f $(FUZZ)/.werror-* && touch $@

fuzz-smoke: deps $(FUZZ)/.werror-$(WERROR)
	cmake --build $(FUZZ) -j $(JOBS)
	cmake --build $(FUZZ) --target fuzz-smoke

bench: deps $(BUILD)/.werror-$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ)
