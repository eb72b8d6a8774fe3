\name{tpgn}
\alias{tpgn}
\alias{dtpgn}
\alias{ptpgn}
\title{The Two-Piece Generalized Normal Distribution on the Line}
\description{
  Density and distribution function of the two-piece generalized normal
  distribution on the real line, with location \code{mu}, scale
  \code{sigma}, weight \code{p} and shape \code{beta}.
}
\usage{
dtpgn(x, mu = 0, sigma = 1, p = 0.5, beta = 2, log = FALSE)
ptpgn(q, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
      log.p = FALSE)
}
\arguments{
  \item{x, q}{vector of points.}
  \item{mu}{location: any finite number.}
  \item{sigma}{scale: positive and finite.}
  \item{p}{weight, in \eqn{(0, 1)}: the probability of lying below
    \code{mu}.}
  \item{beta}{shape: positive and finite.}
  \item{log, log.p}{logical; if \code{TRUE}, densities and probabilities
    are returned as their natural logarithms.}
  \item{lower.tail}{logical; if \code{TRUE} probabilities are
    \eqn{P(X \le q)}, otherwise \eqn{P(X > q)}.}
}
\details{
  The density is
  \deqn{f(x) = \frac{\exp(-(m(x) |x - \mu| / \sigma)^\beta)}
    {(1/p + 1/(1 - p))\, \sigma\, \Gamma(1 + 1/\beta)},}
  with \eqn{m(x) = p} for \eqn{x \ge \mu} and \eqn{m(x) = 1 - p} for
  \eqn{x < \mu}. The side with the larger multiplier falls off faster and
  holds the smaller mass: \eqn{F(\mu) = p}.

  Special cases: \code{beta = 2, p = 0.5} is the normal law with standard
  deviation \code{sqrt(2) * sigma}; \code{beta = 1} is a two-piece Laplace
  law; \code{beta < 1} has a cusp at \code{mu}.

  The functions are vectorised like \code{\link{dnorm}}: the parameters are
  recycled against the points, \code{NA} and \code{NaN} give \code{NA} and
  \code{NaN} at their positions, and parameters outside their domain give
  \code{NaN} with a warning. Logarithms stay accurate far into the tails,
  where the values themselves underflow, and upper tails are computed
  directly rather than as one minus the lower tail.
}
\section{Domain and accuracy}{
  Shapes from \code{1e-300} up are computed; shapes above
  \eqn{10^{300}}{10^300} give the values of \code{beta = 1e300}, which is
  the flat-top limit (the uniform law on
  \eqn{[\mu - \sigma/(1-p), \mu + \sigma/p]}{[mu - sigma/(1-p), mu + sigma/p]})
  to double precision. Smaller shapes give \code{NaN} with a warning: their
  constants need \eqn{1/\beta}{1/beta}, which overflows. Scales may be
  subnormal: where the density's peak would overflow, the density is
  formed from its logarithm (and \code{log = TRUE} stays finite).
  Densities and probabilities agree with \code{\link{dnorm}} and
  \code{\link{pnorm}} (\code{beta = 2}), the two-piece Laplace law
  (\code{beta = 1}) and \code{\link{integrate}} over shapes from 0.3 to
  8 to about 1e-14 relative.
}
\value{
  A numeric vector of the common length of the arguments (zero if any is
  empty), with the names and dimensions of \code{x} or \code{q}.
  \code{dtpgn} gives the density, \code{ptpgn} the distribution function.
}
\seealso{\code{\link{pelorn-package}}}
\examples{
x <- seq(-4, 4, by = 0.5)
dtpgn(x, sigma = 1, p = 0.3, beta = 1.5)
ptpgn(0, mu = 0, p = 0.3)            # the weight: 0.3

## shape 2 with weight 1/2 is a normal law
all.equal(dtpgn(x, beta = 2), dnorm(x, sd = sqrt(2)))

## tails far out, on the log scale
ptpgn(-60, beta = 2, log.p = TRUE)
ptpgn(60, p = 0.2, beta = 0.5, lower.tail = FALSE, log.p = TRUE)

## the density integrates to one
f <- function(x) dtpgn(x, mu = 1, sigma = 2, p = 0.8, beta = 0.6)
integrate(f, -Inf, 1)$value + integrate(f, 1, Inf)$value
}
\keyword{distribution}
