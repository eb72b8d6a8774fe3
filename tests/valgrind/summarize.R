# Reads the logs of the valgrind runs and tells what they found.
#
#   Rscript summarize.R DIR SRC_DIR
#
# DIR holds jobs/NAME.status (the exit status of each run and its time in
# seconds), jobs/NAME.out (what it printed) and logs/NAME.PID.log (one
# valgrind log per process). An error or a leak is a finding when one of
# its stacks passes through the package's library: a frame in pelorn.so,
# in namespace pelorn, or in a source file under SRC_DIR. So is an over-run
# or under-run of a .C argument that R's guard bytes caught. Errors and
# leaks of R itself or of other libraries are counted but are no findings.
# The exit status is 1 when there is a finding, a run failed (a script
# stopped, R died, or the run timed out), or a log was never completed.
#
# Failed or stopped tests are listed but fail nothing: the native run of
# the tests judges them, and under valgrind some fail for valgrind's sake.
# It runs 20 to 50 times slower, which tests of elapsed time notice, and
# does long double arithmetic in double precision, which moves sums that
# R forms in extended precision (sum(), mean()) in their last bits.

args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 2L)
dir <- args[[1L]]
src <- normalizePath(args[[2L]], mustWork = TRUE)

from_package <- function(lines) {
  any(grepl("pelorn.so", lines, fixed = TRUE) | grepl("pelorn::", lines, fixed = TRUE) |
        grepl(paste0(src, "/"), lines, fixed = TRUE))
}

number <- function(s) as.numeric(gsub(",", "", s, fixed = TRUE))
bytes_text <- function(x) {
  paste(ifelse(is.na(x), "?", formatC(x, format = "f", digits = 0, big.mark = ",")),
        collapse = "/")
}

# The records of one log: maximal runs of non-blank lines that hold a stack.
read_log <- function(path) {
  raw <- readLines(path, warn = FALSE)
  body <- sub("^==[0-9]+== ?", "", raw[grepl("^==[0-9]+==", raw)])
  pid <- sub("^==([0-9]+)==.*", "\\1", raw[1L])
  blank <- !nzchar(trimws(body))
  group <- cumsum(blank)
  records <- list()
  for (g in unique(group[!blank])) {
    block <- body[group == g & !blank]
    if (!any(grepl("^\\s+(at|by) 0x", block))) next
    head <- block[1L]
    leak <- regmatches(head, regexec(
      "^([0-9,]+) (\\(([0-9,]+) direct, [0-9,]+ indirect\\) )?bytes in [0-9,]+ blocks are (definitely|indirectly|possibly) lost",
      head))[[1L]]
    kind <- if (length(leak)) leak[5L] else "error"
    bytes <- if (!length(leak)) 0 else if (nzchar(leak[4L])) number(leak[4L]) else number(leak[2L])
    records[[length(records) + 1L]] <- list(kind = kind, bytes = bytes, lines = block,
                                            package = from_package(block))
  }
  summary_line <- grep("^ERROR SUMMARY:", body, value = TRUE)
  leak_total <- function(what) {
    l <- grep(paste0("^\\s+", what, " lost:"), body, value = TRUE)
    if (length(l)) number(sub(".*lost: ([0-9,]+) bytes.*", "\\1", l[1L])) else NA_real_
  }
  list(pid = pid, records = records, complete = length(summary_line) > 0L,
       leaked = c(definitely = leak_total("definitely"), indirectly = leak_total("indirectly"),
                  possibly = leak_total("possibly")))
}

# A record with each of its stacks cut a few frames below the package's
# deepest frame: the rest is R's evaluator.
trimmed <- function(lines) {
  frame <- grepl("^\\s+(at|by) 0x", lines)
  section <- cumsum(!frame)
  keep <- rep(TRUE, length(lines))
  more <- integer(length(lines))
  for (s in unique(section)) {
    idx <- which(section == s & frame)
    if (length(idx) <= 8L) next
    mine <- idx[vapply(lines[idx], from_package, NA)]
    last <- if (length(mine)) max(match(mine, idx)) + 3L else 8L
    if (last < length(idx)) {
      keep[idx[(last + 1L):length(idx)]] <- FALSE
      more[idx[last]] <- length(idx) - last
    }
  }
  out <- character(0)
  for (i in which(keep)) {
    out <- c(out, lines[i])
    if (more[i]) out <- c(out, sprintf("      ... %d more frames", more[i]))
  }
  out
}

# A stack without its addresses, sizes and record numbers, so that one
# fault seen in several processes is told once.
signature <- function(lines) {
  l <- gsub("0x[0-9A-Fa-f]+", "0x", lines)
  l <- gsub("[0-9,]+ \\([0-9,]+ direct, [0-9,]+ indirect\\) bytes", "N bytes", l)
  l <- gsub("^[0-9,]+ bytes in [0-9,]+ blocks", "N bytes in N blocks", l)
  l <- gsub("loss record [0-9,]+ of [0-9,]+", "loss record", l)
  l <- gsub("size [0-9]+", "size N", l)
  l <- gsub("[0-9]+ bytes (inside|after|before)", "N bytes \\1", l)
  l <- gsub("of size [0-9,]+ alloc'd", "of size N alloc'd", l)
  paste(l, collapse = "\n")
}

statuses <- list.files(file.path(dir, "jobs"), "\\.status$", full.names = TRUE)

# R's report of a .C argument whose guard bytes were overwritten.
overrun <- "array (over|under)-run in"
jobs <- sub("\\.status$", "", basename(statuses))
logs <- list.files(file.path(dir, "logs"), "\\.log$", full.names = TRUE)

cat("\n==== valgrind: summary ====\n\n")
cat(sprintf("%-26s %6s %7s %8s %8s  %s\n", "run", "status", "time", "process", "errors",
            "leaked bytes: definitely/indirectly/possibly (from pelorn)"))

failed_runs <- character(0)
incomplete <- character(0)
findings <- list()
for (k in seq_along(jobs)) {
  job <- jobs[k]
  st <- scan(statuses[k], quiet = TRUE)
  status <- st[1L]
  seconds <- st[2L]
  mine <- logs[startsWith(basename(logs), paste0(job, "."))]
  parsed <- lapply(mine, read_log)
  # Logs of forked children that exec'ed at once hold only the banner.
  parsed <- Filter(function(p) p$complete || length(p$records) > 0L, parsed)
  if (status != 0) failed_runs <- c(failed_runs, job)
  if (!length(parsed)) {
    cat(sprintf("%-26s %6d %6.0fs %8s %8s  %s\n", job, status, seconds, "-", "-", "no log"))
    incomplete <- c(incomplete, job)
  }
  for (p in parsed) {
    recs <- p$records
    pkg <- Filter(function(r) r$package, recs)
    errors <- sum(vapply(recs, function(r) r$kind == "error", NA))
    pkg_errors <- sum(vapply(pkg, function(r) r$kind == "error", NA))
    pkg_bytes <- vapply(c("definitely", "indirectly", "possibly"), function(kind) {
      sum(vapply(pkg, function(r) if (r$kind == kind) r$bytes else 0, 0))
    }, 0)
    if (!p$complete) incomplete <- c(incomplete, paste0(job, " (", p$pid, ")"))
    cat(sprintf("%-26s %6d %6.0fs %8s %8s  %s (%s)%s\n", job, status, seconds, p$pid,
                sprintf("%d (%d)", errors, pkg_errors),
                bytes_text(p$leaked), bytes_text(pkg_bytes),
                if (p$complete) "" else "  [log incomplete]"))
    for (r in pkg) {
      key <- signature(r$lines)
      where <- paste0(job, " (", p$pid, ")")
      if (is.null(findings[[key]])) {
        findings[[key]] <- list(lines = r$lines, where = where)
      } else {
        findings[[key]]$where <- c(findings[[key]]$where, where)
      }
    }
  }
}
cat("\nerrors: the distinct errors of all libraries in the process (those from pelorn);",
    "leaks: the bytes lost by all libraries (those lost by pelorn).\n")

for (job in jobs) {
  out <- readLines(file.path(dir, "jobs", paste0(job, ".out")), warn = FALSE)
  hits <- unique(grep(overrun, out, value = TRUE))
  for (h in hits) {
    key <- paste("guard bytes:", sub(".*(array (over|under)-run in .*)", "\\1", h))
    if (is.null(findings[[key]])) {
      findings[[key]] <- list(lines = trimws(h), where = job)
    } else {
      findings[[key]]$where <- c(findings[[key]]$where, job)
    }
  }
}
if (length(findings)) {
  cat("\n==== valgrind: ", length(findings), " distinct finding",
      if (length(findings) > 1L) "s", " from pelorn ====\n", sep = "")
  for (f in findings) {
    cat("\n-- in ", paste(unique(f$where), collapse = ", "), "\n", sep = "")
    cat(paste0("   ", trimmed(f$lines)), sep = "\n")
  }
}
if (any(grepl("uninitialised", names(findings), fixed = TRUE))) {
  cat("\nWhere an uninitialised value came from: run again with",
      "VG_OPTS=--track-origins=yes (about twice as slow).\n")
}
for (job in failed_runs) {
  cat("\n==== run ", job, " failed; the end of its output: ====\n", sep = "")
  out <- file.path(dir, "jobs", paste0(job, ".out"))
  if (file.exists(out)) cat(utils::tail(readLines(out, warn = FALSE), 40L), sep = "\n")
}
tested <- 0L
for (job in setdiff(jobs, failed_runs)) {
  out <- readLines(file.path(dir, "jobs", paste0(job, ".out")), warn = FALSE)
  count <- grep("[0-9]+ failed, [0-9]+ tests stopped", out, value = TRUE)
  if (!length(count) || grepl(" 0 failed, 0 tests", count[1L])) next
  tested <- tested + 1L
  cat("\n==== ", job, ": ", sub("^[^:]*: ", "", count[1L]), " (not counted) ====\n",
      sep = "")
  cat(grep("^\\S+ [0-9]+\\. (Failure|Error)", out, value = TRUE), sep = "\n")
}
if (tested) {
  cat("\nTests that fail under valgrind are no finding by themselves: valgrind is",
      "20 to 50 times slower and does long double arithmetic in double precision.",
      "Those that also fail natively show in make test-r.\n")
}
if (length(incomplete)) {
  cat("\nlogs without valgrind's exit summary (the process died or was stopped):",
      paste(incomplete, collapse = ", "), "\n")
}

ok <- !length(findings) && !length(failed_runs) && !length(incomplete)
cat("\nvalgrind:", if (ok) "no findings from pelorn" else "FAILED", "\n")
quit(status = if (ok) 0L else 1L, save = "no")
