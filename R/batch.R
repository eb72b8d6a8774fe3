# Fits of many samples of one size from one starting vector, with the
# spread of the estimates: the engine of simulation studies.

# Several samples of one size: the columns of a matrix, or the elements of
# a list (a data frame among them), as one vector with the samples one after
# the other.
as_samples <- function(value, call) {
  if (is.list(value)) {
    samples <- lapply(value, function(v) {
      as_numeric_argument(as_radians(v, "samples", call), "samples", call)
    })
    n <- if (length(samples)) length(samples[[1L]]) else 0L
    if (!all(lengths(samples) == n)) {
      fail(call, "the samples in 'samples' must all hold the same number of angles.")
    }
    k <- length(samples)
    x <- unlist(samples, use.names = FALSE)
    if (is.null(x)) x <- numeric(0)
  } else {
    d <- dim(value)
    if (length(d) != 2L) {
      fail(call, "'samples' must be a matrix with one sample per column or a list of ",
           "samples.")
    }
    x <- as_numeric_argument(as_radians(value, "samples", call), "samples", call)
    n <- d[1L]
    k <- d[2L]
  }
  if (k > 0L && n == 0L) fail(call, "the samples in 'samples' must hold at least one angle.")
  if (!all(is.finite(x))) {
    fail(call, "'samples' must hold finite angles only; remove missing and infinite ",
         "values first.")
  }
  # As for one sample: beyond max_angle an angle has no position on the
  # circle to speak of.
  huge <- sum(abs(x) > max_angle)
  if (huge) {
    fail(call, "'samples' holds ", huge, if (huge == 1L) " angle" else " angles",
         " beyond ", max_angle, " radians, which have no position on the circle to ",
         "speak of; reduce them modulo 2 * pi where they were measured.")
  }
  if (as.double(n) * k > .Machine$integer.max ||
      as.double(k) * record_length > .Machine$integer.max) {
    fail(call, "'samples' holds too many angles or samples for one call.")
  }
  list(x = x, n = as.integer(n), k = as.integer(k))
}

# A starting vector c(mu, sigma, p, beta), with or without these names, or
# a fit, as the six numbers that the batch routine takes: the four
# parameters and the two log-rates. A symmetric fit has weight 1/2,
# whatever the vector says. `bound` is the batch's bound on the log-rates.
as_start <- function(value, symmetric, call, bound) {
  if (inherits(value, "wtpgn_fit")) return(fit_start(value, symmetric, bound, call))
  names_ok <- is.null(names(value)) ||
    setequal(names(value), c("mu", "sigma", "p", "beta"))
  if (!(is.numeric(value) && length(value) == 4L && names_ok)) {
    fail(call, "'start' must be a vector of four numbers c(mu, sigma, p, beta), or ",
         "a fit.")
  }
  if (!is.null(names(value))) value <- value[c("mu", "sigma", "p", "beta")]
  par <- as.list(as.double(value))
  names(par) <- c("mu", "sigma", "p", "beta")
  if (symmetric) par$p <- 0.5
  if (!isTRUE(line_parameters_valid(par))) {
    fail(call, "'start' must hold a finite location, a positive finite scale, a ",
         "weight in (0, 1) and a positive finite shape.")
  }
  # The search keeps the location unreduced: beyond max_angle its doubles
  # are more than 0.1 apart, and the fit would differ from its record.
  if (abs(par$mu) > max_angle) {
    fail(call, "the location in 'start' must be within ", max_angle,
         " radians; reduce it modulo 2 * pi first.")
  }
  W <- log(par$p) - log(par$sigma)
  I <- log1p(-par$p) - log(par$sigma)
  c(par$mu, par$sigma, par$p, par$beta, W, I)
}

# A fit's law as a start: its location, its shape and its log-rates, which
# the search reads. The fit's sigma and p are not used: those of a
# one-sided law have rounded (p to 0 or 1, sigma below 1e-16) and no
# longer give its log-rates back. Log-rates beyond the batch's bound, as a
# fit with a smaller shape_min or grouped angles may have, are moved onto
# it, where the search may start; sigma and p are formed from the log-rates
# started from, as a fit's record forms them.
fit_start <- function(fit, symmetric, bound, call) {
  mu <- fit$radians[["mu"]]
  beta <- fit$radians[["beta"]]
  W <- fit$log_rates[["right"]]
  I <- fit$log_rates[["left"]]
  if (!all(is.finite(c(mu, beta, W, I)))) {
    fail_fit(call, "the fit given as 'start' failed, so it holds no law to start from.")
  }
  # Weight 1/2 at the law's width, the span 1 / exp(W) + 1 / exp(I) of
  # its two sides: both log-rates log(2) - log(exp(-W) + exp(-I)), formed
  # without overflow. The fit's sigma would not do: a one-sided law's is
  # tiny, and weight 1/2 there is a spike.
  if (symmetric && W != I) W <- I <- log(2) + min(W, I) - log1p(exp(-abs(W - I)))
  W <- min(max(W, -bound), bound)
  I <- min(max(I, -bound), bound)
  c(mu, 1 / (exp(W) + exp(I)), 1 / (exp(I - W) + 1), beta, W, I)
}

native_fit_batch <- function(samples, s, start) {
  if (s$penalty$kind != "none" || screen_values_for(s, samples$n) > 0L) {
    out <- .Call(C_drel_fit_batch_penalized, samples$x, samples$n, as.integer(s$grouped),
                 s$bin_width, s$bin_origin, s$shape_min, as.integer(s$symmetric), s$radius,
                 s$tail_from, s$threads, start, native_options(s))
    m <- record_length * samples$k
    return(list(results = out[seq_len(m)], summary = out[m + seq_len(5L)]))
  }
  res <- .C(C_drel_fit_batch, samples$x, samples$n, samples$k, as.integer(s$grouped),
            s$bin_width, s$bin_origin, s$shape_min, as.integer(s$symmetric), s$radius,
            s$tail_from, s$threads, start, results = double(record_length * samples$k),
            summary = double(5), NAOK = TRUE)
  res[c("results", "summary")]
}

# The number of samples per native call: NULL for all of them in one call.
as_chunk_size <- function(value, call) {
  if (is.null(value)) return(NULL)
  if (!is_whole_number(value, least = 1)) {
    fail(call, "'chunk_size' must be a single whole number of samples, at least 1, ",
         "or NULL for all samples in one chunk.")
  }
  as.double(value)
}

# The samples of a batch cut into consecutive chunks of `size` samples, the
# last one perhaps shorter, each a batch of its own.
batch_chunks <- function(samples, size) {
  first <- seq(1, samples$k, by = size)
  lapply(first, function(i) {
    k <- as.integer(min(size, samples$k - i + 1))
    from <- (i - 1) * samples$n
    list(x = samples$x[from + seq_len(samples$n * k)], n = samples$n, k = k)
  })
}

# The records of one chunk, made wherever the future plan sends it. It lives
# in the namespace rather than in wtpgn_fit_batch so that a future carries
# only the chunk and the settings, not the frame holding all the samples,
# and a worker that receives it loads the installed package's namespace
# (without attaching it) to find the routine.
fit_chunk <- function(chunk, s, start, progress) {
  records <- native_fit_batch(chunk, s, start)$results
  progress()
  records
}

# Without progressr there is nothing to report to. Defined here rather than
# in the caller for the same reason as fit_chunk.
no_progress <- function(...) invisible()

# A progressor of `steps` steps owned by the caller's frame (it ends when the
# caller returns), or no_progress without progressr. progressr only signals
# conditions: nothing is shown unless the user asked for it with
# progressr::handlers() or with_progress(), and results never depend on it.
progress_steps <- function(steps) {
  if (!requireNamespace("progressr", quietly = TRUE)) return(no_progress)
  progressr::progressor(steps = steps, envir = parent.frame())
}

# The records of all chunks, in the order of the samples. The chunks go out
# as one future each, so that chunk_size alone sets the unit of work that a
# worker or a scheduler's job takes.
fit_batch_chunks <- function(samples, s, start, size, call) {
  if (!requireNamespace("future.apply", quietly = TRUE)) {
    fail(call, "a 'chunk_size' below the number of samples sends the chunks through ",
         "the package 'future.apply', which is not installed; install it with ",
         "install.packages(\"future.apply\"), or leave 'chunk_size' at NULL for ",
         "one call.", class = "pelorn_missing_package")
  }
  chunks <- batch_chunks(samples, size)
  progress <- progress_steps(length(chunks))
  # The fits draw no random numbers from R (each seeds its own from its
  # position in its chunk), so the workers need no streams and the
  # caller's random state is left as it was.
  records <- future.apply::future_lapply(chunks, fit_chunk, s = s, start = start,
                                         progress = progress, future.seed = FALSE,
                                         future.chunk.size = 1L)
  unlist(records, use.names = FALSE)
}

# The summary that the batch routine gives for one call, over records joined
# from several: the spread of the location as its error around mu_ref on the
# circle (reduced to [-pi, pi] as remainder() does), plain sample standard
# deviations for the rest, and the share of shapes below 1. A failed fit's
# NaN gives NaN spreads and counts as a shape not below 1.
batch_summary <- function(results, mu_ref) {
  m <- matrix(results, nrow = record_length)
  k <- ncol(m)
  if (k == 0L) return(rep(NaN, 5L))
  spread <- function(v) {
    if (k < 2L) return(NaN)
    d <- v - sum(v) / k
    sqrt(sum(d * d) / (k - 1L))
  }
  error <- m[1L, ] - mu_ref
  error <- error - two_pi * round(error / two_pi)
  c(spread(error), spread(m[2L, ]), spread(m[3L, ]), spread(m[4L, ]),
    sum(m[4L, ] < 1, na.rm = TRUE) / k)
}

#' Fits of Many Samples
#'
#' @description
#' Fits the wrapped two-piece generalized normal law to many samples of
#' the same size, each from the same starting point, and summarizes the
#' spread of the estimates, as in a simulation study of the estimator.
#' @param samples the samples: a numeric matrix with one sample per column, such
#'   as \code{replicate} makes, or a list (or data frame) of samples of
#'   equal length. Angles are in radians, or of class \code{"circular"}
#'   for the elements of a list; missing and infinite values are refused.
#' @param start the starting point of every search and the reference of
#'   the location's spread: \code{c(mu, sigma, p, beta)}, unnamed in this
#'   order or named, in radians counter-clockwise, or a fit from
#'   \code{\link{wtpgn_fit}}, any fit that did not fail, one-sided ones
#'   included: its law as the fit holds it, the location and shape of
#'   \code{fit$radians} with the log-rates \code{fit$log_rates} (in
#'   place of \code{sigma} and \code{p}, which have rounded for a
#'   one-sided law), each log-rate moved onto the bound of the search (see
#'   \code{\link{wtpgn_fit}}) where it lies beyond. With
#'   \code{symmetric = TRUE} its weight is taken as 1/2: for a vector at
#'   its \code{sigma}, for a fit at the width of its law (both log-rates
#'   \eqn{\log 2 - \log(e^{-W} + e^{-I})}{log(2) - log(exp(-W) +
#'   exp(-I))}), as the \code{sigma} of a one-sided law would make a spike.
#' @param shape_min,penalty,symmetric,bin_width,bin_origin,radius,tail_from,screen as
#'   in \code{\link{wtpgn_fit}}; the shape is always searched. With
#'   \code{bin_width = "auto"} the grid is that of the angles of all
#'   samples together, and all are grouped at its step or none is. The
#'   records are in radians counter-clockwise, whatever the class of the
#'   samples.
#' @param threads the number of threads; each fits whole samples, one after
#'   the other. The result does not depend on it. With chunks, the number
#'   of threads of each chunk, wherever it runs.
#' @param chunk_size the number of samples fitted in one go: \code{NULL},
#'   the default, fits all of them together; a whole number below the
#'   number of samples cuts them, in their order, into chunks of that many
#'   (the last one perhaps shorter) that are handed to the future plan
#'   (see Details); a larger one means one chunk.
#' @details
#' The main search of each fit starts from \code{start} and three points
#' jittered around it with random numbers of its own, seeded with 5000
#' plus the sample's index from 0 in its chunk (in the whole batch
#' without chunks): a sample's fit depends only on the sample, its
#' position and the settings, not on \code{threads} or on R's
#' random number state. It is therefore not the fit that
#' \code{\link{wtpgn_fit}} makes of the same sample, whose main search
#' takes its starting points from the data, although both usually find
#' the same maximum. Otherwise the search is that of
#' \code{\link{wtpgn_fit}}.
#'
#' With \code{chunk_size} below the number of samples, each chunk is a
#' batch of its own, fitted through \code{future.apply::future_lapply} as
#' one future, so that whatever \code{future::plan()} is set spreads the
#' chunks: the default sequential plan fits them one after the other in
#' this session, \code{multisession} in background sessions of this
#' machine, and a cluster or a scheduler's backend on other machines,
#' where \pkg{pelorn} (and \pkg{progressr}, when it is installed here)
#' must be installed too. This needs the package \pkg{future.apply}.
#' Each chunk uses \code{threads} threads on its worker, counted where
#' the call is made (see \code{\link{default_threads}}): with several
#' workers on one machine, keep the workers times \code{threads} within
#' its cores.
#'
#' As a sample's seed follows its position in its chunk, the records
#' depend on \code{chunk_size} (those of the first chunk are the records
#' of one call) but on nothing else: neither the plan, nor the number
#' of workers, nor the threads, nor R's random number state, which is
#' neither used nor changed. A simulation study is reproduced by the
#' same samples and the same \code{chunk_size}.
#'
#' Each finished chunk is a step of a \pkg{progressr} progressor, when
#' that package is installed (a batch in one call is one step). As usual with \pkg{progressr}, nothing is
#' shown unless the call is wrapped in \code{progressr::with_progress()}
#' or handlers are set globally with \code{progressr::handlers(global =
#' TRUE)}; a plan's workers report their chunks as they finish.
#'
#' The spread of the location is that of its error on the circle,
#' \code{mu - start[["mu"]]} reduced to \eqn{[-\pi, \pi]}{[-pi, pi]}, so
#' that estimates on either side of 0 count as near each other; the other
#' spreads are plain standard deviations. A spread is \code{NaN} for fewer
#' than two samples, and for any sample whose fit failed. With chunks, the
#' summary is that of all records joined, by the same formulas.
#' @return
#' An object of class \code{"wtpgn_batch"}, a list with
#' \item{estimates}{a data frame with one row per sample and the columns
#'   \code{mu}, \code{sigma}, \code{p}, \code{beta}, \code{loglik},
#'   \code{beta_at_min}, \code{beta_at_max}, \code{rate_at_bound} (the
#'   flags of \code{at_bound} in \code{\link{wtpgn_fit}}),
#'   \code{log_rate_right}, \code{log_rate_left}, \code{evaluations} and
#'   \code{n_starts}.}
#' \item{summary}{five numbers: \code{sd_mu}, \code{sd_sigma},
#'   \code{sd_p} and \code{sd_beta}, the sample standard deviations of
#'   the estimates, that of \code{mu} taken of its error on the circle;
#'   and \code{beta_below_1}, the share of the fits whose shape is below 1
#'   (whose density has a cusp), \code{NaN} without samples.}
#' \item{start}{the six numbers the searches started from: the four
#'   parameters and the two log-rates (for a fit, \code{sigma} and
#'   \code{p} formed from the log-rates started from).}
#' \item{n}{the number of angles in each sample.}
#' \item{bin_width, bin_origin}{the bins of grouped fits, or \code{NULL}.}
#' \item{grouping}{\code{"recorded"}, \code{"bins"} or \code{"raw"}, as
#'   in \code{\link{wtpgn_fit}}.}
#' \item{call}{the call.}
#' \code{print} shows the first estimates and the summary, and returns the
#' batch invisibly.
#' @seealso
#' \code{\link{wtpgn_fit}}
#' @examples
#' set.seed(1)
#' sims <- replicate(4, rwtpgn(40, mu = 6, sigma = 0.5, p = 0.5, beta = 2))
#' batch <- wtpgn_fit_batch(sims, start = c(mu = 6, sigma = 0.5, p = 0.5, beta = 2),
#'                          shape_min = 1.2, threads = 2)
#' batch
#' batch$summary
#'
#' # The same samples in chunks of two, through the plan set (by default
#' # sequential, in this session); with future::plan(future::multisession)
#' # the chunks would run in background sessions, with the same records.
#' if (requireNamespace("future.apply", quietly = TRUE)) {
#'   chunked <- wtpgn_fit_batch(sims, start = batch$start[1:4], shape_min = 1.2,
#'                              threads = 1, chunk_size = 2)
#'   # The first chunk's records are those of one call.
#'   all.equal(chunked$estimates[1:2, ], batch$estimates[1:2, ])
#' }
#' @keywords models
#' @export
wtpgn_fit_batch <- function(samples, start, bin_width = "auto", bin_origin = NULL,
                            symmetric = FALSE, shape_min = 0.5, penalty = 1, radius = pi,
                            tail_from = 64L, threads = default_threads(),
                            chunk_size = NULL, screen = "auto") {
  call <- sys.call()
  batch <- as_samples(samples, call)
  # One grid for all samples: that of the angles of all of them together.
  g <- grouping_of(batch$x, bin_width, bin_origin, call)
  s <- fit_settings(shape_min, symmetric, g$bin_width, g$bin_origin, radius, tail_from,
                    threads, call, penalty, screen)
  start <- as_start(start, s$symmetric, call, rate_bound(s))
  chunk_size <- as_chunk_size(chunk_size, call)
  res <- if (is.null(chunk_size) || chunk_size >= batch$k) {
    # One native call: its start and its end are all the progress there is.
    progress <- progress_steps(1L)
    progress(message = sprintf("fitting %d samples", batch$k), amount = 0)
    records <- native_fit_batch(batch, s, start)
    progress(message = "batch done")
    records
  } else {
    results <- fit_batch_chunks(batch, s, start, chunk_size, call)
    list(results = results, summary = batch_summary(results, start[1L]))
  }
  r <- records_frame(res$results)
  warn_failed(r$loglik, call)
  structure(list(
    estimates = r,
    summary = c(sd_mu = res$summary[1L], sd_sigma = res$summary[2L],
                sd_p = res$summary[3L], sd_beta = res$summary[4L],
                beta_below_1 = res$summary[5L]),
    start = stats::setNames(start, c("mu", "sigma", "p", "beta", "log_rate_right",
                                     "log_rate_left")),
    n = batch$n,
    penalty = s$penalty[c("kind", "strength")],
    screen_values = screen_values_for(s, batch$n),
    bin_width = if (s$grouped) s$bin_width,
    bin_origin = if (s$grouped) s$bin_origin,
    grouping = g$way,
    call = call
  ), class = "wtpgn_batch")
}

#' @param x a batch, for \code{print}.
#' @param digits the number of significant digits to print.
#' @param ... unused.
#' @rdname wtpgn_fit_batch
#' @export
print.wtpgn_batch <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  k <- nrow(x$estimates)
  cat("Wrapped two-piece generalized normal fits to ", k,
      if (k == 1L) " sample" else " samples", " of ", x$n,
      if (x$n == 1L) " angle" else " angles", "\n", sep = "")
  if (!is.null(x$bin_width)) {
    cat(if (identical(x$grouping, "recorded")) "Angles recorded on a grid: " else "",
        "fitted in ", trunc(two_pi / x$bin_width + 0.5), " bins of width ",
        format(x$bin_width, digits = digits), if (identical(x$grouping, "recorded")) {
          "; bin_width = \"raw\" fits the raw values"
        }, "\n", sep = "")
  }
  cat("\nStart: ", paste(names(x$start)[1:4], format(x$start[1:4], digits = digits),
                       sep = " = ", collapse = ", "), "\n\n", sep = "")
  shown <- x$estimates[c("mu", "sigma", "p", "beta", "loglik", "beta_at_min",
                         "beta_at_max", "rate_at_bound")]
  if (k > 10L) {
    print(utils::head(shown, 10L), digits = digits)
    cat("... and", k - 10L, "more rows\n")
  } else {
    print(shown, digits = digits)
  }
  cat("\nSpread of the estimates (standard deviations; the location's around the",
      "start, on the circle):\n")
  print(x$summary[1:4], digits = digits)
  cat("Share of fits with a shape below 1:", format(x$summary[[5L]], digits = digits), "\n")
  invisible(x)
}
