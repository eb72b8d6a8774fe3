# Everything a fresh machine needs is set up from here: the package is
# installed into a library inside build/; the R packages that the tests,
# the vignette, the demo and the benchmarks suggest come from Debian's
# r-cran-* packages when R is Debian's, else (or when Debian has no such
# package) from the repository R is configured with, into that library;
# GoogleTest, cmake and pandoc come from Debian when they are missing.
# Each of these steps is silent when nothing is missing.

R       ?= R
RSCRIPT ?= Rscript
BUILD   := $(CURDIR)/build
RLIB    := $(BUILD)/rlib
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)

export R_LIBS := $(RLIB)

SOURCES := $(shell find src -name '*.cpp' -o -name '*.h') src/Makevars
RFILES  := $(wildcard R/*.R) DESCRIPTION NAMESPACE $(wildcard man/*.Rd)
STAMP   := $(RLIB)/pelorn/DESCRIPTION

.PHONY: all install imports deps native-deps demo docs test test-docs test-r test-native bench check clean valgrind fuzz test-fuzz

all: install

$(RLIB):
	mkdir -p $@

# R packages that the package imports, and those suggested by the tests,
# the vignette, the demo and the benchmarks.
R_IMPORTS  := generics
R_SUGGESTS := testthat circular knitr rmarkdown future future.apply progressr roxygen2

# The ones of the packages named as arguments that R cannot find.
R_MISSING = $(RSCRIPT) -e 'cat(Filter(function(p) !nzchar(system.file(package = p)), commandArgs(TRUE)))'

# A shell function that installs Debian packages: as root, else through
# sudo where there is one. A fresh machine may have no package lists yet,
# so the first failed install fetches them and tries again.
APT_INSTALL = apt_updated=; apt_install() { \
	  sudo=; [ "$$(id -u)" = 0 ] || ! command -v sudo >/dev/null 2>&1 || sudo=sudo; \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$$@" >/dev/null 2>&1 && return 0; \
	  [ -n "$$apt_updated" ] || { apt_updated=1; $$sudo apt-get update -qq >/dev/null || true; }; \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$$@" >/dev/null; \
	}

# Debian's r-cran-* packages are built for Debian's R only.
DEBIAN_R = dpkg-query -W -f '$${Status}' r-base-core 2>/dev/null | grep -q 'ok installed'

# Missing R packages from Debian where it has them (all at once, else one
# by one), the rest with install.packages() from the configured repository
# into the build library: the imports before the package is installed, the
# suggested ones and pandoc for the tests and the vignette.
R_PACKAGES_FROM_DEBIAN_OR_REPOSITORY = \
	miss=$$($(R_MISSING) $(1)); \
	if [ -n "$$miss" ] && $(DEBIAN_R); then \
	  debs=$$(for p in $$miss; do printf 'r-cran-%s ' "$$(printf %s "$$p" | tr 'A-Z' 'a-z')"; done); \
	  echo "Installing from Debian: $$debs"; \
	  apt_install $$debs || for d in $$debs; do apt_install $$d || true; done; \
	  miss=$$($(R_MISSING) $$miss); \
	fi; \
	if [ -n "$$miss" ]; then \
	  echo "Installing from the configured R repository into $(RLIB): $$miss"; \
	  $(RSCRIPT) -e 'repos <- getOption("repos"); if (!length(repos) || any(repos == "@CRAN@")) stop("no R repository is configured: set options(repos = ...) in an .Rprofile"); install.packages(commandArgs(TRUE), lib = "$(RLIB)", quiet = TRUE)' $$miss; \
	  left=$$($(R_MISSING) $$miss); \
	  [ -z "$$left" ] || echo "Still missing: $$left"; \
	fi

imports: | $(RLIB)
	@$(APT_INSTALL); $(call R_PACKAGES_FROM_DEBIAN_OR_REPOSITORY,$(R_IMPORTS))

deps: imports | $(RLIB)
	@$(APT_INSTALL); $(call R_PACKAGES_FROM_DEBIAN_OR_REPOSITORY,$(R_SUGGESTS)); \
	command -v pandoc >/dev/null 2>&1 || { echo "Installing pandoc from Debian"; apt_install pandoc; }

# GoogleTest and cmake for the native tests, from Debian when the compiler
# cannot find GoogleTest's headers or there is no cmake.
native-deps:
	@$(APT_INSTALL); \
	echo '#include <gtest/gtest.h>' | $${CXX:-c++} -std=c++17 -E -x c++ - >/dev/null 2>&1 || \
	  { echo "Installing GoogleTest (libgtest-dev) from Debian"; apt_install libgtest-dev; }; \
	command -v cmake >/dev/null 2>&1 || { echo "Installing cmake from Debian"; apt_install cmake; }

# The compiler's command lines are left out unless VERBOSE=1 is given;
# warnings and errors show either way.
$(STAMP): $(SOURCES) $(RFILES) | $(RLIB) imports
	MAKEFLAGS="-j$(JOBS)$(if $(VERBOSE),, -s)" $(R) CMD INSTALL --preclean --no-multiarch -l $(RLIB) .
	rm -f src/*.o src/*/*.o src/*.so
	touch $@

install: $(STAMP)

demo: install deps
	$(RSCRIPT) demo/pelorn.R $(BUILD)/demo

# The help pages in man/ and NAMESPACE, generated from the roxygen comments
# in R/. roxygen2 reads the code by sourcing R/ (the Roxygen field of
# DESCRIPTION), so nothing needs compiling first.
docs: deps
	$(RSCRIPT) -e 'roxygen2::roxygenise()'

# Fails when man/ or NAMESPACE differ from what roxygen2 makes of the
# comments in R/: the pages are generated afresh in a copy of the tree
# (roxygen2 would leave a page alone that it did not write itself) and
# compared with the ones here, which are left alone.
test-docs: deps
	@tmp=$$(mktemp -d) && trap 'rm -rf "$$tmp"' EXIT && mkdir "$$tmp/tree" && \
	tar cf - --exclude=./build --exclude=./.git . | (cd "$$tmp/tree" && tar xf -) && \
	rm -f "$$tmp/tree/NAMESPACE" "$$tmp/tree"/man/*.Rd && \
	if ! (cd "$$tmp/tree" && $(RSCRIPT) -e 'roxygen2::roxygenise()') >"$$tmp/log" 2>&1; then \
	  cat "$$tmp/log"; echo "roxygen2 failed on the comments in R/."; exit 1; \
	fi; \
	stale=; \
	for f in NAMESPACE $$( { (cd man && find . -type f); (cd "$$tmp/tree/man" && find . -type f); } | \
	                      sed 's|^\./|man/|' | sort -u); do \
	  if [ ! -e "$$tmp/tree/$$f" ]; then stale="$$stale  $$f (no longer generated)\n"; \
	  elif [ ! -e "$$f" ]; then stale="$$stale  $$f (missing)\n"; \
	  elif ! cmp -s "$$f" "$$tmp/tree/$$f"; then \
	    if head -n 1 "$$f" | grep -q 'Generated by roxygen2'; then stale="$$stale  $$f (out of date)\n"; \
	    else stale="$$stale  $$f (not written by roxygen2, which leaves it alone: remove it first)\n"; fi; \
	  fi; \
	done; \
	if [ -n "$$stale" ]; then \
	  diff -ru man "$$tmp/tree/man" | sed "s|$$tmp/tree/|generated/|"; \
	  diff -u NAMESPACE "$$tmp/tree/NAMESPACE" | sed "s|$$tmp/tree/|generated/|"; \
	  printf 'These files differ from what roxygen2 generates from the comments in R/:\n%b' "$$stale"; \
	  have=$$($(RSCRIPT) -e 'cat(format(packageVersion("roxygen2")))'); \
	  note=$$(sed -n 's/^RoxygenNote: *//p' DESCRIPTION); \
	  [ "$$have" = "$$note" ] || echo "(roxygen2 $$have is installed; the pages were generated with $$note.)"; \
	  echo "Run 'make docs' to regenerate them."; exit 1; \
	fi; \
	echo "man/ and NAMESPACE are up to date with the roxygen comments in R/."

test: test-docs test-native test-r test-fuzz

# The summary reporter's dots, then the counts: expectations passed and
# failed, tests skipped (the long ones also run here, as NOT_CRAN is set).
test-r: install deps
	NOT_CRAN=true $(RSCRIPT) -e 'r <- as.data.frame(testthat::test_dir("tests/testthat", package = "pelorn", load_package = "installed", reporter = "summary", stop_on_failure = FALSE)); bad <- sum(r$$failed) + sum(r$$error); cat(sprintf("\nR tests: %d expectations passed, %d failed; %d tests skipped, %d with warnings\n", sum(r$$passed), bad, sum(r$$skipped), sum(r$$warning > 0))); if (bad > 0) quit(status = 1)'

# Native unit tests, built twice: plain, and under AddressSanitizer with
# UndefinedBehaviorSanitizer.
test-native: native-deps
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

# The source package with its vignette built, checked as CRAN checks a
# submission, less the checks that need the network (the registry's records
# of the package and the time server) and the PDF manual. qpdf, which the
# check uses on the package's PDFs, comes from Debian when it is missing.
check: deps
	@$(APT_INSTALL); command -v qpdf >/dev/null 2>&1 || { echo "Installing qpdf from Debian"; apt_install qpdf; }
	rm -rf $(BUILD)/check && mkdir -p $(BUILD)/check
	cd $(BUILD)/check && $(R) CMD build $(CURDIR) && \
	  _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=false \
	  $(R) CMD check --as-cran --no-manual pelorn_*.tar.gz

clean:
	rm -rf $(BUILD) src/*.o src/*/*.o src/*.so
