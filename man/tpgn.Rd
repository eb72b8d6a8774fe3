\name{tpgn}
\alias{tpgn}
\alias{dtpgn}
\alias{ptpgn}
\alias{qtpgn}
\alias{rtpgn}
\title{The Two-Piece Generalized Normal Distribution on the Line}
\description{
  Density, distribution function, quantile function and random generation
  for the two-piece generalized normal distribution on the real line, with location \code{mu}, scale
  \code{sigma}, weight \code{p} and shape \code{beta}.
}
\usage{
dtpgn(x, mu = 0, sigma = 1, p = 0.5, beta = 2, log = FALSE)
ptpgn(q, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
      log.p = FALSE)
qtpgn(prob, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
      log.p = FALSE)
rtpgn(n, mu = 0, sigma = 1, p = 0.5, beta = 2)
}
\arguments{
  \item{x, q}{vector of points.}
  \item{prob}{vector of probabilities (named \code{prob}, as in
    \code{\link{qwtpgn}}, because \code{p} is the weight).}
  \item{n}{number of draws. If \code{length(n) > 1}, the length is taken
    to be the number required, as in \code{\link{rnorm}}.}
  \item{mu}{location: any finite number.}
  \item{sigma}{scale: positive and finite.}
  \item{p}{weight, in \eqn{(0, 1)}: the probability of lying below
    \code{mu}.}
  \item{beta}{shape: positive and finite.}
  \item{log, log.p}{logical; if \code{TRUE}, densities and probabilities
    are returned as their natural logarithms.}
  \item{lower.tail}{logical; if \code{TRUE} probabilities are
    \eqn{P(X \le q)}, otherwise \eqn{P(X > q)}; for \code{qtpgn}, the
    tail that \code{prob} is the probability of.}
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

  On each side of \code{mu} the variable \eqn{G = (m |X - \mu| / \sigma)^\beta}{G = (m |X - mu| / sigma)^beta}
  has the gamma distribution of shape \eqn{1/\beta}{1/beta} and rate 1.
  \code{qtpgn} inverts \code{ptpgn} through it: a probability up to
  \code{p} (the mass left of \code{mu}) is a point left of \code{mu}, a
  larger one a point right of it, and the point comes from
  \code{\link{qgamma}} applied to the smaller of the two tails of
  \eqn{G} on that side, polished by a Newton step against
  \code{\link{pgamma}}. Tails far out are taken as their logarithms, so
  that \code{log.p = TRUE} reaches probabilities that underflow; upper
  tails (\code{lower.tail = FALSE}) are inverted directly; points next to
  \code{mu}, and every point of large shapes (where \eqn{G} underflows),
  come from the exact difference \code{prob - p}. Probability 0 gives
  \code{-Inf} and 1 gives \code{Inf} (the reverse for the upper tail).

  \code{rtpgn} draws each value below \code{mu} with probability
  \code{p}, at a distance \eqn{\sigma Z / m}{sigma Z / m} from it, where
  \eqn{Z^\beta}{Z^beta} is a gamma variable of shape
  \eqn{1/\beta}{1/beta}; \eqn{Z} is drawn as
  \eqn{\Gamma(1 + 1/\beta)^{1/\beta}}{Gamma(1 + 1/beta)^(1/beta)} times
  a uniform, the same law without the underflow of a gamma draw of small
  shape. These are the draws of \code{\link{rwtpgn}} before it wraps them:
  with the same seed and parameters, \code{rwtpgn(n, ...)} gives
  \code{rtpgn(n, ...) \%\% (2 * pi)} for shapes from \code{1e-300} up
  (draws beyond \code{2^53} in magnitude have no position on the circle,
  and \code{rwtpgn} replaces them by uniform angles drawn after all the
  others; it also takes smaller shapes, for which its draws are uniform
  angles). Both use the current random
  number generator, so that \code{\link{set.seed}} reproduces the draws.

  The functions are vectorised like \code{\link{dnorm}}: the parameters are
  recycled against the points (or the probabilities, or along the draws),
  \code{NA} and \code{NaN} give \code{NA} and \code{NaN} at their
  positions, and parameters outside their domain, and probabilities
  outside \eqn{[0, 1]}, give \code{NaN} with a warning. Logarithms stay
  accurate far into the tails, where the values themselves underflow, and
  upper tails are computed directly rather than as one minus the lower
  tail.
}
\section{Domain and accuracy}{
  Shapes from \code{1e-300} up are computed; shapes above
  \eqn{10^{300}}{10^300} give the values (and draws) of
  \code{beta = 1e300}, which is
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

  Quantiles agree with \code{\link{qnorm}} (\code{beta = 2}) and the
  two-piece Laplace law (\code{beta = 1}) to about 1e-14 relative, in
  both tails and down to log probabilities of \code{-1e5}, and with the
  uniform law of the flat-top limit. \code{ptpgn} of a quantile gives
  the probability back to within its conditioning: the rounding of the
  point, or of its distance from \code{mu}, moves the log probability by
  about \eqn{f(q) |q| \epsilon / F(q)}{f(q) |q| eps / F(q)}; beyond that,
  the log probability comes back to within about 1e-14 relative for
  shapes from 0.3 to 8, and within about 1e-13 for shapes from 0.01 to
  1e4, where the incomplete gamma functions of \R and of the native
  library differ by that much. Small shapes spread the law beyond the
  doubles (below about 0.01 most of its mass lies beyond
  \eqn{10^{308}}{10^308} for an ordinary \code{sigma}): their quantiles
  are then \code{-Inf} or \code{Inf}, and their draws likewise.
}
\value{
  A numeric vector of the common length of the arguments (zero if any is
  empty), with the names and dimensions of \code{x} or \code{q}.
  \code{dtpgn} gives the density, \code{ptpgn} the distribution function,
  \code{qtpgn} the quantile function (with the names and dimensions of
  \code{prob}), and \code{rtpgn} \code{n} random points.
}
\seealso{\code{\link{dwtpgn}} and \code{\link{rwtpgn}} for the law
  wrapped onto the circle, \code{\link{pelorn-package}}.}
\examples{
x <- seq(-4, 4, by = 0.5)
dtpgn(x, sigma = 1, p = 0.3, beta = 1.5)
ptpgn(0, mu = 0, p = 0.3)            # the weight: 0.3

## shape 2 with weight 1/2 is a normal law
all.equal(dtpgn(x, beta = 2), dnorm(x, sd = sqrt(2)))

## tails far out, on the log scale
ptpgn(-60, beta = 2, log.p = TRUE)
ptpgn(60, p = 0.2, beta = 0.5, lower.tail = FALSE, log.p = TRUE)

## quantiles invert the distribution function, far into the tails
u <- c(1e-300, 0.1, 0.3, 0.9)
q <- qtpgn(u, mu = 1, sigma = 2, p = 0.3, beta = 1.5)
ptpgn(q, mu = 1, sigma = 2, p = 0.3, beta = 1.5)
qtpgn(-1e4, p = 0.3, log.p = TRUE, lower.tail = FALSE)
all.equal(qtpgn(u, beta = 2), qnorm(u, sd = sqrt(2)))

## random points; wrapped, the same seed gives rwtpgn's angles
set.seed(1)
x <- rtpgn(5, mu = 1, sigma = 0.5, p = 0.3, beta = 1)
set.seed(1)
all.equal(rwtpgn(5, mu = 1, sigma = 0.5, p = 0.3, beta = 1), x \%\% (2 * pi))

## the density integrates to one
f <- function(x) dtpgn(x, mu = 1, sigma = 2, p = 0.8, beta = 0.6)
integrate(f, -Inf, 1)$value + integrate(f, 1, Inf)$value
}
\keyword{distribution}
