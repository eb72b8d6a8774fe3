\name{wtpgn_fit_batch}
\alias{wtpgn_fit_batch}
\alias{print.wtpgn_batch}
\title{Fits of Many Samples}
\description{
  Fits the wrapped two-piece generalized normal law to many samples of
  the same size, each from the same starting point, and summarizes the
  spread of the estimates, as in a simulation study of the estimator.
}
\usage{
wtpgn_fit_batch(samples, start, bin_width = NULL, bin_origin = 0,
                symmetric = FALSE, shape_min = 0.1, radius = pi,
                tail_from = 64L, threads = default_threads(),
                chunk_size = NULL)

\method{print}{wtpgn_batch}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{samples}{the samples: a numeric matrix with one sample per column, such
    as \code{replicate} makes, or a list (or data frame) of samples of
    equal length. Angles are in radians, or of class \code{"circular"}
    for the elements of a list; missing and infinite values are refused.}
  \item{start}{the starting point of every search and the reference of
    the location's spread: \code{c(mu, sigma, p, beta)}, unnamed in this
    order or named, or a fit from \code{\link{wtpgn_fit}} (its estimate).
    With \code{symmetric = TRUE} its weight is taken as 1/2.}
  \item{shape_min, symmetric, bin_width, bin_origin, radius, tail_from}{as
    in \code{\link{wtpgn_fit}}; the shape is always searched.}
  \item{threads}{the number of threads; each fits whole samples, one after
    the other. The result does not depend on it. With chunks, the number
    of threads of each chunk, wherever it runs.}
  \item{chunk_size}{the number of samples fitted in one go: \code{NULL},
    the default, fits all of them together; a whole number below the
    number of samples cuts them, in their order, into chunks of that many
    (the last one perhaps shorter) that are handed to the future plan
    (see Details); a larger one means one chunk.}
  \item{x}{a batch, for \code{print}.}
  \item{digits}{the number of significant digits to print.}
  \item{\dots}{unused.}
}
\details{
  The main search of each fit starts from \code{start} and three points
  jittered around it with random numbers of its own, seeded with 5000
  plus the sample's index from 0 in its chunk (in the whole batch
  without chunks): a sample's fit depends only on the sample, its
  position and the settings, not on \code{threads} or on R's
  random number state. It is therefore not the fit that
  \code{\link{wtpgn_fit}} makes of the same sample, whose main search
  takes its starting points from the data, although both usually find
  the same maximum. Otherwise the search is that of
  \code{\link{wtpgn_fit}}.

  With \code{chunk_size} below the number of samples, each chunk is a
  batch of its own, fitted through \code{future.apply::future_lapply} as
  one future, so that whatever \code{future::plan()} is set spreads the
  chunks: the default sequential plan fits them one after the other in
  this session, \code{multisession} in background sessions of this
  machine, and a cluster or a scheduler's backend on other machines,
  where \pkg{pelorn} (and \pkg{progressr}, when it is installed here)
  must be installed too. This needs the package \pkg{future.apply}.
  Each chunk uses \code{threads} threads on its worker, counted where
  the call is made (see \code{\link{default_threads}}): with several
  workers on one machine, keep the workers times \code{threads} within
  its cores.

  As a sample's seed follows its position in its chunk, the records
  depend on \code{chunk_size} (those of the first chunk are the records
  of one call) but on nothing else: neither the plan, nor the number
  of workers, nor the threads, nor R's random number state, which is
  neither used nor changed. A simulation study is reproduced by the
  same samples and the same \code{chunk_size}.

  Each finished chunk is a step of a \pkg{progressr} progressor, when
  that package is installed. As usual with \pkg{progressr}, nothing is
  shown unless the call is wrapped in \code{progressr::with_progress()}
  or handlers are set globally with \code{progressr::handlers(global =
  TRUE)}; a plan's workers report their chunks as they finish.

  The spread of the location is that of its error on the circle,
  \code{mu - start[["mu"]]} reduced to \eqn{[-\pi, \pi]}{[-pi, pi]}, so
  that estimates on either side of 0 count as near each other; the other
  spreads are plain standard deviations. A spread is \code{NaN} for fewer
  than two samples, and for any sample whose fit failed. With chunks, the
  summary is that of all records joined, by the same formulas.
}
\value{
  An object of class \code{"wtpgn_batch"}, a list with
  \item{estimates}{a data frame with one row per sample and the columns
    \code{mu}, \code{sigma}, \code{p}, \code{beta}, \code{loglik},
    \code{beta_at_min}, \code{beta_at_max}, \code{rate_at_bound} (the
    flags of \code{at_bound} in \code{\link{wtpgn_fit}}),
    \code{log_rate_right}, \code{log_rate_left}, \code{evaluations} and
    \code{n_starts}.}
  \item{summary}{five numbers: \code{sd_mu}, \code{sd_sigma},
    \code{sd_p} and \code{sd_beta}, the sample standard deviations of
    the estimates, that of \code{mu} taken of its error on the circle;
    and \code{beta_below_1}, the share of the fits whose shape is below 1
    (whose density has a cusp), \code{NaN} without samples.}
  \item{start}{the six numbers the searches started from: the four
    parameters and the two log-rates.}
  \item{n}{the number of angles in each sample.}
  \item{call}{the call.}
  \code{print} shows the first estimates and the summary, and returns the
  batch invisibly.
}
\seealso{\code{\link{wtpgn_fit}}}
\examples{
set.seed(1)
sims <- replicate(4, rwtpgn(40, mu = 6, sigma = 0.5, p = 0.5, beta = 2))
batch <- wtpgn_fit_batch(sims, start = c(mu = 6, sigma = 0.5, p = 0.5, beta = 2),
                         shape_min = 1.2, threads = 2)
batch
batch$summary

# The same samples in chunks of two, through the plan set (by default
# sequential, in this session); with future::plan(future::multisession)
# the chunks would run in background sessions, with the same records.
if (requireNamespace("future.apply", quietly = TRUE)) {
  chunked <- wtpgn_fit_batch(sims, start = batch$start[1:4], shape_min = 1.2,
                             threads = 1, chunk_size = 2)
  # The first chunk's records are those of one call.
  all.equal(chunked$estimates[1:2, ], batch$estimates[1:2, ])
}
}
\keyword{models}
