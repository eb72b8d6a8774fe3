# Everything a fresh machine needs is set up from here: the package is
# installed into a library inside build/, R packages that the tests or the
# demo suggest come from the repository R is configured with into that
# library, and system packages from Debian when they are missing.

R       ?= R
RSCRIPT ?= Rscript
BUILD   := $(CURDIR)/build
RLIB    := $(BUILD)/rlib
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)

export R_LIBS := $(RLIB)

SOURCES := $(shell find src -name '*.cpp' -o -name '*.h') src/Makevars
RFILES  := $(wildcard R/*.R) DESCRIPTION NAMESPACE $(wildcard man/*.Rd)
STAMP   := $(RLIB)/pelorn/DESCRIPTION

.PHONY: all install deps demo test test-r test-native bench check clean valgrind fuzz test-fuzz

all: install

$(RLIB):
	mkdir -p $@

# R packages suggested by the tests and benchmarks, installed once.
$(BUILD)/deps.stamp: | $(RLIB)
	$(RSCRIPT) -e 'need <- c("testthat", "circular"); miss <- need[!vapply(need, requireNamespace, NA, quietly = TRUE)]; if (length(miss)) install.packages(miss, lib = "$(RLIB)")'
	touch $@

deps: $(BUILD)/deps.stamp

$(STAMP): $(SOURCES) $(RFILES) | $(RLIB)
	MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --preclean --no-multiarch -l $(RLIB) .
	rm -f src/*.o src/*/*.o src/*.so
	touch $@

install: $(STAMP)

demo: install
	$(RSCRIPT) demo/pelorn.R $(BUILD)/demo

test: test-native test-r test-fuzz

test-r: install deps
	$(RSCRIPT) -e 'testthat::test_dir("tests/testthat", package = "pelorn", load_package = "installed", reporter = "summary", stop_on_failure = TRUE)'

# Native unit tests, built twice: plain, and under AddressSanitizer with
# UndefinedBehaviorSanitizer.
test-native:
	cmake -S tests/native -B $(BUILD)/native -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)/native -j $(JOBS)
	cd $(BUILD)/native && ctest --output-on-failure
	cmake -S tests/native -B $(BUILD)/native-sanitize -DCMAKE_BUILD_TYPE=Debug -DPELORN_SANITIZE=ON
	cmake --build $(BUILD)/native-sanitize -j $(JOBS)
	cd $(BUILD)/native-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure

# Hostile arguments for every registered routine and exported function, each
# call in a child process under a time limit, the outcomes checked against
# the law's invariants; every finding is listed in the file given as --out.
# test-fuzz is a short seeded run of the same.
fuzz: install
	$(RSCRIPT) tests/fuzz/run.R --seed=1 --calls=100000 --out=$(BUILD)/fuzz/findings.tsv

test-fuzz: install
	$(RSCRIPT) tests/fuzz/run.R --seed=1 --calls=2000 --out=$(BUILD)/fuzz/test-findings.tsv

bench: install deps
	bench/run $(BUILD)/bench

# The R tests and a set of fits under valgrind's memcheck, as the strictest
# package checks run them; fails on any error or leak from the package's
# library. Installs valgrind from Debian when it is missing.
valgrind: install deps
	R="$(R)" RSCRIPT="$(RSCRIPT)" JOBS=$(JOBS) bash tests/valgrind/run.sh $(BUILD)/valgrind

check: deps
	rm -rf $(BUILD)/check && mkdir -p $(BUILD)/check
	cd $(BUILD)/check && $(R) CMD build $(CURDIR) && _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --no-manual pelorn_*.tar.gz

clean:
	rm -rf $(BUILD) src/*.o src/*/*.o src/*.so
