# Argument checks and the vectorised evaluation shared by the distribution
# functions. The native routines check nothing, so everything that reaches
# them has been checked and recycled here.

fail <- function(call, ...) stop(simpleError(paste0(...), call))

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

# Groups of positions whose parameter rows are identical, so that each group
# goes to the native routine in one call.
parameter_groups <- function(pars, idx) {
  varying <- pars[lengths(pars) != 1L]
  if (!length(varying)) return(list(idx))
  rows <- lapply(varying, `[`, idx)
  if (all(vapply(rows, function(v) all(v == v[1L]), NA))) return(list(idx))
  ord <- do.call(order, unname(rows))
  m <- length(ord)
  changed <- Reduce(`|`, lapply(rows, function(v) v[ord][-1L] != v[ord][-m]))
  unname(split(idx[ord], cumsum(c(TRUE, changed))))
}

# Evaluates `evaluate(x, par)` over the recycled arguments. `args` holds the
# point vector first and then the parameters; `valid` marks the positions
# (or, as a single value, all of them) whose parameters lie in the law's
# domain; `par` is a list of scalars.
evaluate_law <- function(args, valid, evaluate, call) {
  x <- args[[1L]]
  pars <- args[-1L]
  n <- length(x)
  if (n == 0L) return(numeric(0))
  scalar <- all(lengths(pars) == 1L)
  # Nothing missing and every row valid, the common case: no masks needed.
  if (!anyNA(x) && !anyNA(unlist(pars, use.names = FALSE)) && all(valid)) {
    if (scalar) return(evaluate(x, pars))
    groups <- parameter_groups(pars, seq_len(n))
    if (length(groups) == 1L) return(evaluate(x, lapply(pars, `[[`, 1L)))
    out <- numeric(n)
  } else {
    out <- numeric(n)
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
    groups <- if (length(todo)) parameter_groups(pars, todo) else list()
  }
  for (g in groups) {
    out[g] <- evaluate(x[g], lapply(pars, function(v) v[[if (length(v) == 1L) 1L else g[1L]]]))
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

# A single whole number that the native routines take as a 32-bit int, such
# as the index at which a wrap series starts testing its tail. Negative
# values are refused: they are no index of a series term.
as_index <- function(value, name, call) {
  if (!(is.numeric(value) && length(value) == 1L && is.finite(value) &&
        value == trunc(value) && value >= 0 && value <= .Machine$integer.max)) {
    fail(call, "'", name, "' must be a single whole number from 0 to ",
         .Machine$integer.max, ".")
  }
  as.integer(value)
}
