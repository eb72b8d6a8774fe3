# Runs the calls in child processes under a time limit each. A child is a
# fork of this process that runs a chunk of consecutive calls; before each
# call it writes the call's index and the time to a small progress file,
# and after it a flag that the call ended. The parent polls the file: a
# child still in the same call past its limit is killed and the call is a
# finding; a child that dies leaves the call it was in as a crash finding.
# Either way a new child takes up the chunk at the next call. Invariant
# failures are appended by the child to a findings file as they are found,
# so none is lost with a child.

# ---- in the child -------------------------------------------------------------

# The name of the function that signalled a condition, "" when none.
signaller <- function(cond) {
  cl <- conditionCall(cond)
  if (!is.call(cl)) return("")
  f <- cl[[1L]]
  if (is.call(f) && length(f) == 3L) f <- f[[3L]]  # pelorn::f
  if (is.name(f)) as.character(f) else ""
}

run_one <- function(rec, env) {
  set.seed(rec$seed)
  warnings <- list()
  error <- NULL
  value <- withCallingHandlers(
    tryCatch(eval(rec$call, env), error = function(e) {
      error <<- e
      NULL
    }),
    warning = function(w) {
      # A vectorised call may warn once per element; the first few tell all.
      if (length(warnings) < 20L) {
        warnings[[length(warnings) + 1L]] <<- list(message = conditionMessage(w),
                                                    from = signaller(w))
      }
      invokeRestart("muffleWarning")
    })
  outcome <- list(value = value, error = error, warnings = warnings)
  tryCatch(suppressWarnings(check_record(rec, outcome, env)),
           error = function(e) problem("checker failed", conditionMessage(e)))
}

write_progress <- function(con, index, finished) {
  seek(con, 0, rw = "write")
  writeBin(c(index, as.numeric(Sys.time()), finished), con)
  flush(con)
}

one_line <- function(text) gsub("[\t\r\n]+", " ", text)

# The body of a child: calls first..last. R reports a segfault through its
# message stream, which goes to the log so that the parent can read it.
run_chunk <- function(records, first, last, files) {
  log <- file(files$log, open = "wt")
  sink(log, type = "message")
  progress <- file(files$progress, open = "r+b")
  found <- file(files$findings, open = "at")
  timing <- file(files$timing, open = "ab")
  options(pelorn.threads = 1L, warn = 0)
  env <- new.env(parent = globalenv())
  env$unwritten <- unwritten
  for (i in first:last) {
    write_progress(progress, i, 0)
    start <- proc.time()[["elapsed"]]
    problems <- run_one(records[[i]], env)
    writeBin(c(i, proc.time()[["elapsed"]] - start), timing)
    flush(timing)
    if (length(problems)) {
      writeLines(paste(i, one_line(problems), sep = "\t"), found)
      flush(found)
    }
    write_progress(progress, i, 1)
  }
  "done"
}

# ---- in the parent --------------------------------------------------------------

# The kinds of extreme value among the parameters and settings of a call
# (the points, its first argument, left out), argument by argument:
# non-finite, tiny (within 1e-8 of 0 but not 0), huge (1e8 or more in
# size), next to 1 (within 1e-8 below it), and for indices huge (a million
# or more) or negative. Calls of one routine with the same kinds of extreme
# in the same arguments tend to hang alike.
extremes <- function(rec) {
  args <- as.list(rec$call)[-1L]
  args[[if (startsWith(rec$target, "drel_")) 2L else 1L]] <- list()
  keys <- if (is.null(names(args))) rep("", length(args)) else names(args)
  keys[keys == ""] <- as.character(seq_along(args))[keys == ""]
  kinds <- function(v) {
    if (is.integer(v)) {
      return(c(if (anyNA(v) || any(v < 0, na.rm = TRUE)) "negative",
               if (any(v >= 1e6, na.rm = TRUE)) "huge"))
    }
    if (!is.double(v)) return(NULL)
    a <- abs(v)
    c(if (any(!is.finite(v))) "non-finite", if (any(a > 0 & a <= 1e-8, na.rm = TRUE)) "tiny",
      if (any(a >= 1e8, na.rm = TRUE)) "huge", if (any(v < 1 & 1 - v <= 1e-8, na.rm = TRUE)) "next to 1")
  }
  tokens <- unlist(Map(function(key, v) {
    k <- kinds(v)
    if (length(k)) paste0(key, ": ", k)
  }, keys, args), use.names = FALSE)
  if (!length(tokens)) return("")
  paste(c(rec$target, rec$variant, tokens), collapse = "|")
}

read_progress <- function(path) {
  v <- tryCatch(readBin(path, "double", 3L), error = function(e) numeric(0))
  if (length(v) < 3L) c(0, 0, 1) else v
}

# The elapsed time of each call a child finished, as (index, seconds) pairs.
read_timing <- function(path, elapsed) {
  v <- if (file.exists(path)) readBin(path, "double", file.size(path) / 8) else numeric(0)
  if (length(v) >= 2L) {
    m <- matrix(v[seq_len(2L * (length(v) %/% 2L))], nrow = 2L)
    elapsed[m[1L, ]] <- m[2L, ]
  }
  elapsed
}

read_findings <- function(path) {
  lines <- if (file.exists(path)) readLines(path, warn = FALSE) else character()
  if (!length(lines)) return(empty_findings())
  parts <- strsplit(lines, "\t", fixed = TRUE)
  index <- as.integer(vapply(parts, `[`, "", 1L))
  text <- vapply(parts, function(p) paste(p[-1L], collapse = " "), "")
  kind <- sub(":.*$", "", text)
  detail <- sub("^[^:]*: ?", "", text)
  data.frame(index = index, kind = kind, detail = detail, stringsAsFactors = FALSE)
}

empty_findings <- function() {
  data.frame(index = integer(0), kind = character(0), detail = character(0),
             stringsAsFactors = FALSE)
}

# What R printed about a crash: its first lines, without the traceback.
crash_report <- function(path) {
  lines <- if (file.exists(path)) readLines(path, warn = FALSE) else character()
  top <- grep("caught|address|cause|irrecoverable|terminate|what\\(\\)|Assertion|abort",
              lines, value = TRUE)
  top <- head(top[!grepl("^ *[0-9]+:", top)], 3L)
  if (!length(top)) {
    return("the child died without a report from R (an abort or a signal R does not catch)")
  }
  paste(trimws(top), collapse = " ")
}

start_child <- function(records, first, last, dir, serial) {
  files <- list(progress = file.path(dir, sprintf("progress-%d", serial)),
                findings = file.path(dir, sprintf("findings-%d", serial)),
                log = file.path(dir, sprintf("log-%d", serial)),
                timing = file.path(dir, sprintf("timing-%d", serial)))
  writeBin(c(0, 0, 1), files$progress)
  job <- parallel::mcparallel(run_chunk(records, first, last, files), silent = TRUE)
  list(job = job, first = first, last = last, files = files)
}

# The limit a running call is held to. Every call first gets its full
# limit; once a call has hung for the full limit, later calls with the same
# extremes, and all later calls of a routine (and variant) that has hung 20
# times, get the shorter leash: a hang repeated across a run is still found
# each time but costs little, and ordinary calls stay far below the leash.
# `hung` is an environment that remembers the hangs.
current_limit <- function(rec, running, hung, limit_of, leash_of) {
  full <- limit_of(rec)
  leash <- leash_of(rec)
  if (running <= leash || leash >= full) return(full)
  kind <- paste(rec$target, rec$variant)
  if (isTRUE(hung$count[[kind]] >= 20)) return(leash)
  if (extremes(rec) %in% hung$signatures) leash else full
}

remember_hang <- function(rec, hung) {
  kind <- paste(rec$target, rec$variant)
  hung$count[[kind]] <- (if (is.null(hung$count[[kind]])) 0 else hung$count[[kind]]) + 1
  sig <- extremes(rec)
  if (nzchar(sig)) hung$signatures <- c(hung$signatures, sig)
}

# Runs all records; returns the findings (index, kind, detail) and the
# elapsed time of each call (NA for calls whose child was lost). A call
# runs under limit_of(rec) seconds, or leash_of(rec) as current_limit()
# decides.
supervise <- function(records, jobs, limit_of, leash_of, poll = 0.05, progress = TRUE) {
  n <- length(records)
  # Chunks small enough to share the calls among the jobs, large enough that
  # the forks cost little.
  chunk <- as.integer(max(1, min(400, ceiling(n / (4 * jobs)))))
  # A child that R takes down after a segfault removes the session's
  # temporary directory, which it shares with this process: the files live
  # beside it, and the directory is made again after each crash.
  dir <- tempfile("pelorn-fuzz-", tmpdir = dirname(tempdir()))
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  findings <- list()
  elapsed <- rep(NA_real_, n)
  slots <- list()
  firsts <- seq(1L, n, by = chunk)
  pending <- Map(c, firsts, pmin(n, firsts + chunk - 1L))  # chunks waiting for a child
  serial <- 0L
  done <- 0L
  shown <- -1
  started <- Sys.time()
  stopped <- 0L
  hung <- new.env()
  hung$count <- list()
  hung$signatures <- character()
  # A child that ended or was killed: its findings and timings are read, and
  # the rest of its chunk from call `resume` on goes back to the queue.
  retire <- function(sl, resume) {
    findings[[length(findings) + 1L]] <<- read_findings(sl$files$findings)
    elapsed <<- read_timing(sl$files$timing, elapsed)
    done <<- done + (min(resume, sl$last + 1L) - sl$first)
    if (resume <= sl$last) pending <<- c(list(c(resume, sl$last)), pending)
  }
  finding <- function(index, kind, detail) {
    findings[[length(findings) + 1L]] <<- data.frame(index = index, kind = kind, detail = detail,
                                                     stringsAsFactors = FALSE)
  }
  while (length(pending) || length(slots)) {
    while (length(slots) < jobs && length(pending)) {
      ch <- pending[[1L]]
      pending <- pending[-1L]
      serial <- serial + 1L
      slots[[length(slots) + 1L]] <- start_child(records, ch[1L], ch[2L], dir, serial)
    }
    Sys.sleep(poll)
    keep <- rep(TRUE, length(slots))
    for (s in seq_along(slots)) {
      sl <- slots[[s]]
      res <- suppressWarnings(parallel::mccollect(sl$job, wait = FALSE))
      p <- read_progress(sl$files$progress)
      i <- as.integer(p[1L])
      if (!is.null(res)) {
        keep[s] <- FALSE
        val <- res[[1L]]
        if (identical(val, "done")) {
          retire(sl, sl$last + 1L)
          next
        }
        # The child died: in call i, or just after it if it had ended.
        tempdir(check = TRUE)
        at <- if (i < sl$first) sl$first else if (p[3L] == 1) min(i + 1L, sl$last) else i
        finding(at, "crash", if (inherits(val, "try-error")) {
          paste("the harness failed in the child:", one_line(val))
        } else {
          crash_report(sl$files$log)
        })
        retire(sl, at + 1L)
        next
      }
      if (p[3L] != 0 || i < sl$first || i > sl$last) next
      rec <- records[[i]]
      running <- as.numeric(Sys.time()) - p[2L]
      lim <- if (isTRUE(rec$contract)) current_limit(rec, running, hung, limit_of, leash_of) else
        leash_of(rec)
      if (running <= lim) next
      tools::pskill(sl$job$pid, tools::SIGKILL)
      suppressWarnings(parallel::mccollect(sl$job, wait = TRUE, timeout = 10))
      keep[s] <- FALSE
      elapsed[i] <- lim
      # A raw call outside what the R functions pass has no bound on its
      # work: it is stopped, and counted, but is no finding.
      if (!isTRUE(rec$contract)) {
        stopped <- stopped + 1L
        retire(sl, i + 1L)
        next
      }
      full <- lim == limit_of(rec)
      if (full) remember_hang(rec, hung)
      finding(i, "time limit", sprintf("still running after %g s%s", lim,
                                       if (full) "" else ", as earlier calls of its kind"))
      retire(sl, i + 1L)
    }
    slots <- slots[keep]
    if (progress && interactive_progress(done, n, shown)) {
      shown <- done
      message(sprintf("  %d of %d calls, %.0f s", done, n,
                      as.numeric(difftime(Sys.time(), started, units = "secs"))))
    }
  }
  list(findings = do.call(rbind, c(list(empty_findings()), findings)), elapsed = elapsed,
       stopped = stopped)
}

# A line of progress about every tenth of the run.
interactive_progress <- function(done, n, shown) {
  step <- max(1, n %/% 10)
  done %/% step > max(shown, 0) %/% step || (shown < 0 && done > 0)
}
