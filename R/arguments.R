# Argument checks and the vectorised evaluation shared by the distribution
# functions. The native routines check nothing, so everything that reaches
# them has been checked and recycled here.

# Errors carry classes, so that code using the package can tell a bad
# argument (pelorn_argument_error, the default) from a fit that gives
# nothing to work with (pelorn_fit_error) or a package that is missing
# (pelorn_missing_package); all are pelorn_error.
fail <- function(call, ..., class = "pelorn_argument_error") {
  stop(structure(class = c(class, "pelorn_error", "error", "condition"),
                 list(message = paste0(...), call = call)))
}

fail_fit <- function(call, ...) fail(call, ..., class = "pelorn_fit_error")

# A single whole number from least to most, as a count or an index
# argument must be; the message stays with the caller, who knows its name.
is_whole_number <- function(value, least = -Inf, most = Inf) {
  is.numeric(value) && length(value) == 1L && is.finite(value) &&
    value == trunc(value) && value >= least && value <= most
}

describe_type <- function(value) {
  if (is.null(value)) "NULL" else class(value)[1L]
}

# A numeric vector, or a vector of logical NAs (so that dtpgn(NA) gives NA as
# dnorm(NA) does), as doubles.
as_numeric_argument <- function(value, name, call) {
  if (!(is.numeric(value) || (is.logical(value) && all(is.na(value))))) {
    fail(call, "'", name, "' must be numeric, not ", describe_type(value), ".")
  }
  # A plain double vector, the common case, is used as it is, uncopied.
  if (is.double(value) && is.null(attributes(value))) return(value)
  storage.mode(value) <- "double"
  as.vector(value)
}

as_flag <- function(value, name, call) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    fail(call, "'", name, "' must be TRUE or FALSE.")
  }
  value
}

# Checks every argument of a named list and recycles them to a common length,
# as base R's distribution functions do: any empty argument gives an empty
# result. The first argument (the points) is expanded to that length; the
# others stay single numbers where they are, so that the common case of
# scalar parameters is checked once instead of once per point.
recycle_numeric <- function(args, call) {
  names <- names(args)
  for (i in seq_along(args)) {
    v <- args[[i]]
    if (!is.double(v) || !is.null(attributes(v))) {
      args[[i]] <- as_numeric_argument(v, names[i], call)
    }
  }
  lens <- lengths(args)
  n <- if (any(lens == 0L)) 0 else max(lens)
  if (n == lens[1L] && all(lens[-1L] == 1L)) return(args)
  if (n > .Machine$integer.max) {
    fail(call, "at most ", .Machine$integer.max, " values can be evaluated in one call.")
  }
  for (i in seq_along(args)) {
    if (lens[i] != n && (i == 1L || lens[i] != 1L || n == 0)) {
      args[[i]] <- rep_len(args[[i]], n)
    }
  }
  args
}

# Elements idx of a recycled argument, which may be a single number.
pick <- function(v, idx) if (length(v) == 1L) rep_len(v, length(idx)) else v[idx]

# Missing values propagate as base R does: NA where some argument is NA,
# NaN where the only missing values are NaN.
missing_value <- function(args) {
  na <- Reduce(`|`, lapply(args, function(v) is.na(v) & !is.nan(v)))
  ifelse(na, NA_real_, NaN)
}

# R notices an interrupt only between calls into native code, so a long
# vector goes to a routine in slices. The cost of a point varies a
# hundredfold with the law (the terms of the wrap series, the steps of a
# quantile search), so each slice is sized from the time the last one took,
# to take about slice_seconds; the size changes at most eightfold from one
# slice to the next, as a quick slice of cheap points says little about the
# points that follow. The first slice is sized by the caller for its
# costliest laws. The option pelorn.slice_points fixes the size instead, so
# that tests can compare slices of a few points with one call.
slice_seconds <- 0.05
largest_slice <- 2^20

slice_size <- function(first) {
  fixed <- getOption("pelorn.slice_points")
  if (is.null(fixed)) first else max(floor(fixed), 1)
}

# Calls visit(i) on consecutive ranges i that cover seq_len(n) in order, the
# first of `size` points, and returns the size for the next slice.
over_slices <- function(n, size, visit) {
  adapt <- is.null(getOption("pelorn.slice_points"))
  done <- 0
  if (adapt) start <- proc.time()[[3L]]
  while (done < n) {
    i <- (done + 1):min(done + size, n)
    visit(i)
    # R looks for an interrupt once in about a thousand evaluations, which
    # can be dozens of slices; Sys.sleep(0) looks at once.
    Sys.sleep(0)
    done <- done + length(i)
    if (adapt && done < n) {
      end <- proc.time()[[3L]]
      step <- min(max(slice_seconds / (end - start), 1 / 8), 8)
      size <- min(max(floor(size * step), 1), largest_slice)
      start <- end
    }
  }
  size
}

# Points of the wrapped density in a first slice: a point costs up to a few
# microseconds while its wrap series sums its first tail_from terms
# untested, as it does by default (64), and proportionally longer beyond.
density_first_slice <- function(tail_from) max(1, 65536 %/% max(tail_from, 64L))

# Groups of positions whose parameter rows are identical, so that each group
# goes to the native routine in one call. The first position of each group
# comes first in it.
parameter_groups <- function(pars, idx) {
  varying <- pars[lengths(pars) != 1L]
  if (!length(varying)) return(list(idx))
  rows <- lapply(varying, `[`, idx)
  if (all(vapply(rows, function(v) all(v == v[1L]), NA))) return(list(idx))
  # A parameter that differs at every position makes every row distinct.
  if (any(vapply(rows, anyDuplicated, 0L) == 0L)) return(as.list(idx))
  ord <- do.call(order, unname(rows))
  m <- length(ord)
  changed <- Reduce(`|`, lapply(rows, function(v) v[ord][-1L] != v[ord][-m]))
  unname(split(idx[ord], cumsum(c(TRUE, changed))))
}

# Evaluates `evaluate(x, par)` over the recycled arguments. `args` holds the
# point vector first and then the parameters; `valid` marks the positions
# (or, as a single value, all of them) whose parameters lie in the law's
# domain; `par` is a list of scalars. `evaluate` must treat every point on
# its own, as long vectors go to it in slices, the first of `first_slice`
# points.
#
# With `difference`, the law depends on the point and the location mu only
# through the difference x - mu, the first thing its native routine forms:
# the points become those differences and the location 0, which gives the
# routine the same doubles, so that rows that differ only in their location
# form one group. Missing values and the domain are decided before, on the
# arguments as given.
evaluate_law <- function(args, valid, evaluate, call, first_slice = 16,
                         difference = FALSE) {
  x <- args[[1L]]
  pars <- args[-1L]
  n <- length(x)
  if (n == 0L) return(numeric(0))
  size <- slice_size(first_slice)
  clean <- !anyNA(args, recursive = TRUE) && all(valid)
  # The common case: nothing missing, every row valid, single parameters,
  # and points that fit in one call.
  if (clean && n <= size && all(lengths(pars) == 1L)) return(evaluate(x, pars))
  out <- numeric(n)
  if (clean) {
    todo <- seq_len(n)
  } else {
    missing <- Reduce(`|`, lapply(args, is.na))
    invalid <- !missing & !valid
    if (any(missing)) {
      idx <- which(missing)
      out[idx] <- missing_value(lapply(args, pick, idx))
    }
    if (any(invalid)) {
      out[invalid] <- NaN
      warning(simpleWarning("NaNs produced", call))
    }
    todo <- which(!missing & valid)
    if (!length(todo)) return(out)
  }
  if (difference && length(pars$mu) != 1L) {
    x <- x - pars$mu
    pars$mu <- 0
  }
  varying <- which(lengths(pars) != 1L)
  groups <- if (length(varying)) parameter_groups(pars, todo) else list(todo)
  par <- pars
  if (length(groups) > 1L && length(groups) == length(todo)) {
    # A group per position: the plainest loop, as its cost adds to that of
    # every native call.
    for (i in todo) {
      for (j in varying) par[[j]] <- pars[[j]][[i]]
      out[i] <- evaluate(x[i], par)
    }
    return(out)
  }
  for (g in groups) {
    for (j in varying) par[[j]] <- pars[[j]][[g[1L]]]
    if (length(g) <= size) {
      out[g] <- evaluate(x[g], par)
    } else {
      whole <- length(g) == n
      size <- over_slices(length(g), size, function(i) {
        at <- if (whole) i else g[i]
        out[at] <<- evaluate(x[at], par)
      })
    }
  }
  out
}

# Results keep the names and dimensions of the point vector, as in base R.
keep_shape <- function(out, x) {
  if (!is.null(attributes(x)) && length(out) == length(x)) {
    for (a in c("dim", "dimnames", "names")) attr(out, a) <- attr(x, a, exact = TRUE)
  }
  out
}

