# One-command build and test. `make test` on a fresh Debian 12 machine installs what is missing,
# configures, builds with all cores and runs the tests.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
FUZZ      ?= build-fuzz
CMAKE_GEN := -G Ninja
# CI=true in the environment (CI services and .ci/run set it) makes every warning an error; a build
# folder configured earlier the other way is configured again.
WERROR    := $(if $(filter true,$(CI)),ON,OFF)

.PHONY: deps run test test-asan fuzz-smoke bench clean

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
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
