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
# result.
recycle_numeric <- function(args, call) {
  for (name in names(args)) args[[name]] <- as_numeric_argument(args[[name]], name, call)
  lens <- lengths(args)
  n <- if (any(lens == 0L)) 0 else max(lens)
  if (n > .Machine$integer.max) {
    fail(call, "at most ", .Machine$integer.max, " values can be evaluated in one call.")
  }
  lapply(args, rep_len, length.out = n)
}

# Missing values propagate as base R does: NA where some argument is NA,
# NaN where the only missing values are NaN.
missing_value <- function(args) {
  na <- Reduce(`|`, lapply(args, function(v) is.na(v) & !is.nan(v)))
  ifelse(na, NA_real_, NaN)
}

# Groups of positions whose parameter rows are identical, so that each group
# goes to the native routine in one call.
parameter_groups <- function(pars, idx) {
  rows <- lapply(pars, `[`, idx)
  if (all(vapply(rows, function(v) all(v == v[1L]), NA))) return(list(idx))
  ord <- do.call(order, unname(rows))
  m <- length(ord)
  changed <- Reduce(`|`, lapply(rows, function(v) v[ord][-1L] != v[ord][-m]))
  unname(split(idx[ord], cumsum(c(TRUE, changed))))
}

# Evaluates `evaluate(x, par)` over the recycled arguments. `args` holds the
# point vector first and then the parameters; `valid` marks the positions
# whose parameters lie in the law's domain; `par` is a list of scalars.
evaluate_law <- function(args, valid, evaluate, call) {
  x <- args[[1L]]
  pars <- args[-1L]
  out <- numeric(length(x))
  if (length(x) == 0L) return(out)
  missing <- Reduce(`|`, lapply(args, is.na))
  invalid <- !missing & !valid
  if (any(missing)) out[missing] <- missing_value(lapply(args, `[`, missing))
  if (any(invalid)) {
    out[invalid] <- NaN
    warning(simpleWarning("NaNs produced", call))
  }
  todo <- which(!missing & valid)
  if (length(todo)) {
    for (g in parameter_groups(pars, todo)) {
      out[g] <- evaluate(x[g], lapply(pars, `[[`, g[1L]))
    }
  }
  out
}

# Results keep the names and dimensions of the point vector, as in base R.
keep_shape <- function(out, x) {
  if (length(out) == length(x)) {
    for (a in c("dim", "dimnames", "names")) attr(out, a) <- attr(x, a, exact = TRUE)
  }
  out
}
