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
# What each stage of make test counts, one file a stage, for its summary.
RESULTS := $(BUILD)/test-results

.PHONY: all install imports deps native-deps demo docs test test-docs test-r test-native bench check clean valgrind fuzz test-fuzz

all: install

$(RLIB):
	mkdir -p $@

# R packages that the package imports, and those suggested by the tests,
# the vignette, the demo and the benchmarks.
R_IMPORTS  := generics
R_SUGGESTS := testthat circular knitr rmarkdown future future.apply progressr movMF roxygen2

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
	@mkdir -p $(RESULTS) && rm -f $(RESULTS)/docs.tsv; \
	docs_result() { printf 'result\tstale_files\n%s\t%s\n' "$$1" "$$2" >$(RESULTS)/docs.tsv; }; \
	tmp=$$(mktemp -d) && trap 'rm -rf "$$tmp"' EXIT && mkdir "$$tmp/tree" && \
	tar cf - --exclude=./build --exclude=./.git . | (cd "$$tmp/tree" && tar xf -) && \
	rm -f "$$tmp/tree/NAMESPACE" "$$tmp/tree"/man/*.Rd && \
	if ! (cd "$$tmp/tree" && $(RSCRIPT) -e 'roxygen2::roxygenise()') >"$$tmp/log" 2>&1; then \
	  cat "$$tmp/log"; echo "roxygen2 failed on the comments in R/."; docs_result "roxygen2 failed" NA; exit 1; \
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
	  echo "Run 'make docs' to regenerate them."; \
	  docs_result "out of date" "$$(printf '%b' "$$stale" | grep -c .)"; exit 1; \
	fi; \
	echo "man/ and NAMESPACE are up to date with the roxygen comments in R/."; \
	docs_result "up to date" 0

# The stages run one after the other, each by a make of its own, and make
# test stops at the first that fails (with -k it runs the others as well);
# then, failed or not, one summary of the counts that each stage wrote into
# $(RESULTS), and the exit status of the stages.
TEST_STAGES := test-docs test-native test-r test-fuzz
KEEP_GOING   = $(if $(findstring k,$(firstword -$(MAKEFLAGS))),true,false)

test:
	@rm -rf $(RESULTS); ran=; failed=; \
	for stage in $(TEST_STAGES); do \
	  ran="$$ran $$stage"; \
	  $(MAKE) --no-print-directory $$stage || { failed="$$failed $$stage"; $(KEEP_GOING) || break; }; \
	done; \
	$(TEST_SUMMARY); \
	[ -z "$$failed" ]

# The summary of make test, from the shell variables ran and failed (the
# stages run and those of them that failed) and the files in $(RESULTS):
# a header line and a line of tab-separated values each, but the XML
# reports of GoogleTest, summed over their test suites. A stage that
# stopped before writing its file (a failed build, a crash) says so.
TEST_SUMMARY = \
	field() { awk -F '\t' -v k="$$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($$i == k) c = i } NR == 2 && c { print $$c }' "$$1"; }; \
	gtest_counts() { \
	  awk 'BEGIN { split("tests failures disabled skipped", names, " ") } \
	       /<testsuite / { for (i = 1; i <= 4; i++) if (match($$0, " " names[i] "=\"[0-9]+\"")) { \
	         v = substr($$0, RSTART, RLENGTH); gsub(/[^0-9]/, "", v); n[names[i]] += v } } \
	       END { s = sprintf("%d passed, %d failed", n["tests"] - n["failures"] - n["disabled"] - n["skipped"], n["failures"]); \
	             if (n["skipped"]) s = s sprintf(", %d skipped", n["skipped"]); \
	             if (n["disabled"]) s = s sprintf(", %d disabled", n["disabled"]); print s }' "$$1"; }; \
	gtest_failed() { [ "$$(gtest_counts "$$1" | sed 's/.* passed, \([0-9]*\) failed.*/\1/')" != 0 ]; }; \
	stopped='no counts (it stopped before writing them; see its output above)'; \
	echo; echo "make test: summary"; \
	for stage in $(TEST_STAGES); do \
	  case " $$failed " in *" $$stage "*) state=FAILED;; *) case " $$ran " in *" $$stage "*) state=passed;; *) state="not run";; esac;; esac; \
	  detail=; \
	  if [ "$$state" != "not run" ]; then case $$stage in \
	  test-docs) f=$(RESULTS)/docs.tsv; \
	    if [ ! -s "$$f" ]; then detail="help pages: $$stopped"; \
	    elif [ "$$(field $$f result)" = "out of date" ]; then n=$$(field $$f stale_files); \
	      detail="help pages: out of date, $$n $$([ "$$n" = 1 ] && echo file || echo files) in man/ or NAMESPACE (run make docs)"; \
	    else detail="help pages: $$(field $$f result)"; fi;; \
	  test-native) p=$(RESULTS)/native-plain.xml; z=$(RESULTS)/native-sanitize.xml; \
	    if [ -s "$$p" ]; then detail="GoogleTest cases, plain build: $$(gtest_counts $$p)"; \
	    else detail="GoogleTest cases, plain build: no report (a failed build or a crash; see above)"; fi; \
	    if [ -s "$$z" ]; then detail="$$detail; sanitized build: $$(gtest_counts $$z)"; \
	    elif [ -s "$$p" ] && ! gtest_failed $$p; then detail="$$detail; sanitized build: no report (a failed build, a sanitizer's error or a crash; see above)"; \
	    else detail="$$detail; sanitized build: not run"; fi;; \
	  test-r) f=$(RESULTS)/r.tsv; \
	    if [ ! -s "$$f" ]; then detail="R expectations: $$stopped"; \
	    else detail="R expectations: $$(field $$f expectations_passed) passed, $$(field $$f expectations_failed) failed; $$(field $$f tests_skipped) tests skipped, $$(field $$f tests_with_warnings) with warnings"; fi;; \
	  test-fuzz) f=$(RESULTS)/fuzz.tsv; \
	    if [ ! -s "$$f" ]; then detail="fuzz: $$stopped"; \
	    elif [ "$$(field $$f findings)" = 0 ]; then detail="fuzz: $$(field $$f calls) calls, no findings"; \
	    else detail="fuzz: $$(field $$f calls) calls, $$(field $$f findings) findings in $$(field $$f calls_with_findings) calls; calls that crashed: $$(field $$f crashes), over their time limit: $$(field $$f over_time)"; fi;; \
	  esac; fi; \
	  printf '  %-12s %-8s %s\n' "$$stage" "$$state" "$$detail"; \
	done; \
	if [ -z "$$failed" ]; then echo "make test: every stage passed."; \
	else echo "make test: failed:$$failed$$( $(KEEP_GOING) || [ "$$ran" = " $(TEST_STAGES)" ] || echo ' (the stages after it were not run)')."; fi

# The summary reporter's dots, then the counts: expectations passed and
# failed, tests skipped (the long ones also run here, as NOT_CRAN is set).
# The counts also go into $(RESULTS)/r.tsv, for the summary of make test.
test-r: install deps
	@mkdir -p $(RESULTS) && rm -f $(RESULTS)/r.tsv
	NOT_CRAN=true $(RSCRIPT) -e 'r <- as.data.frame(testthat::test_dir("tests/testthat", package = "pelorn", load_package = "installed", reporter = "summary", stop_on_failure = FALSE)); bad <- sum(r$$failed) + sum(r$$error); counts <- c(sum(r$$passed), bad, sum(r$$skipped), sum(r$$warning > 0)); cat(sprintf("\nR tests: %d expectations passed, %d failed; %d tests skipped, %d with warnings\n", counts[1], counts[2], counts[3], counts[4])); writeLines(c("expectations_passed\texpectations_failed\ttests_skipped\ttests_with_warnings", paste(counts, collapse = "\t")), "$(RESULTS)/r.tsv"); if (bad > 0) quit(status = 1)'

# Native unit tests, built twice: plain, and under AddressSanitizer with
# UndefinedBehaviorSanitizer. ctest counts the one test program as one
# test; GoogleTest's XML reports in $(RESULTS) count its cases.
test-native: native-deps
	@mkdir -p $(RESULTS) && rm -f $(RESULTS)/native-plain.xml $(RESULTS)/native-sanitize.xml
	cmake -S tests/native -B $(BUILD)/native -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)/native -j $(JOBS)
	cd $(BUILD)/native && GTEST_OUTPUT=xml:$(RESULTS)/native-plain.xml ctest --output-on-failure
	cmake -S tests/native -B $(BUILD)/native-sanitize -DCMAKE_BUILD_TYPE=Debug -DPELORN_SANITIZE=ON
	cmake --build $(BUILD)/native-sanitize -j $(JOBS)
	cd $(BUILD)/native-sanitize && GTEST_OUTPUT=xml:$(RESULTS)/native-sanitize.xml ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure

# Hostile arguments for every registered routine and exported function, each
# call in a child process under a time limit, the outcomes checked against
# the law's invariants; every finding is listed in the file given as --out.
# test-fuzz is a short seeded run of the same, with its totals in the file
# given as --counts for the summary of make test.
fuzz: install
	$(RSCRIPT) tests/fuzz/run.R --seed=1 --calls=100000 --out=$(BUILD)/fuzz/findings.tsv

test-fuzz: install
	$(RSCRIPT) tests/fuzz/run.R --seed=1 --calls=2000 --out=$(BUILD)/fuzz/test-findings.tsv --counts=$(RESULTS)/fuzz.tsv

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
