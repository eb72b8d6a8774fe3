\name{wtpgn}
\alias{wtpgn}
\alias{dwtpgn}
\alias{pwtpgn}
\alias{qwtpgn}
\alias{rwtpgn}
\title{The Wrapped Two-Piece Generalized Normal Distribution}
\description{
  Density, distribution function, quantile function and random generation
  for the two-piece generalized normal distribution wrapped onto the
  circle, with location \code{mu}, scale \code{sigma}, weight \code{p} and
  shape \code{beta}.
}
\usage{
dwtpgn(x, mu = 0, sigma = 1, p = 0.5, beta = 2, log = FALSE,
       tail_from = 64L)
pwtpgn(q, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
       log.p = FALSE, from = 0, tail_from = 64L)
qwtpgn(prob, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
       log.p = FALSE, from = 0, tail_from = 64L, circular = FALSE)
rwtpgn(n, mu = 0, sigma = 1, p = 0.5, beta = 2, circular = FALSE)
}
\arguments{
  \item{x, q}{vector of angles: numbers in radians, or an object of class
    \code{"circular"} (see Details).}
  \item{prob}{vector of probabilities.}
  \item{n}{number of draws. If \code{length(n) > 1}, the length is taken
    to be the number required, as in \code{\link{rnorm}}.}
  \item{mu}{location: any finite angle, in radians or of class
    \code{"circular"}.}
  \item{sigma}{scale: positive and finite.}
  \item{p}{weight, in \eqn{(0, 1)}: the probability that the unwrapped
    variable lies below \code{mu}.}
  \item{beta}{shape: positive and finite.}
  \item{log, log.p}{logical; if \code{TRUE}, densities and probabilities
    are given as their natural logarithms.}
  \item{lower.tail}{logical; if \code{TRUE} probabilities are those of the
    arc from \code{from} counter-clockwise to \code{q}, otherwise of the
    rest of the turn, the arc from \code{q} to \code{from + 2 * pi}.}
  \item{from}{the angle at which the arcs of \code{pwtpgn} and
    \code{qwtpgn} start, in radians or of class \code{"circular"}.}
  \item{tail_from}{a single whole number: the term of each side's wrap
    series from which on the summation tests, at every term, whether the
    rest of the series can be bounded or replaced by its integral (it also
    tests at a few fixed early terms), and the number of turns that
    \code{pwtpgn} and \code{qwtpgn} sum exactly before they integrate the
    rest. From 0 to 10000 for \code{dwtpgn}, from 1 to 10000 for
    \code{pwtpgn} and \code{qwtpgn} (with no exact turn their quadrature
    would miss the peak of a narrow law). The default suits all
    parameters; other values change the speed, and the result only within
    its accuracy.}
  \item{circular}{logical; if \code{TRUE}, \code{qwtpgn} and
    \code{rwtpgn} return an object of class \code{"circular"} (this needs
    the \pkg{circular} package), in the coordinate system of \code{mu}
    (for \code{qwtpgn}, of \code{from} where \code{mu} is a plain number)
    when that is of class \code{"circular"}, otherwise in radians
    counter-clockwise from 0. See Details.}
}
\details{
  If \eqn{Y} has the two-piece generalized normal distribution on the line
  (see \code{\link{dtpgn}}), the angle \eqn{\Theta = Y \bmod 2\pi} has the
  density
  \deqn{f(\theta) = \sum_{k = -\infty}^{\infty} f_Y(\theta + 2\pi k),}
  which these functions sum to the precision of the result, on the log
  scale where it underflows. Special cases: \code{beta = 2, p = 0.5} is the
  wrapped normal distribution with standard deviation
  \code{sqrt(2) * sigma} (mean resultant length \code{exp(-sigma^2)});
  \code{beta = 1} is a wrapped two-piece Laplace distribution;
  \code{beta < 1} has a cusp at \code{mu}.

  \code{pwtpgn} gives the probability of the arc from \code{from}
  counter-clockwise to \code{q}. An angle \code{q} is placed in the turn
  \eqn{[}\code{from}\eqn{,} \code{from + 2 * pi}\eqn{]} as follows: if
  \code{q - from} lies in \eqn{[0, 2\pi]} it is used as it is, so that
  \code{from} gives 0 and \code{from + 2 * pi} gives 1 (values within the
  rounding of that subtraction count as the ends); any other
  \code{q - from} is reduced modulo \eqn{2\pi} into \eqn{[0, 2\pi)}, so
  that, for example, \code{from - 0.5} is treated as
  \code{from + 2 * pi - 0.5} and \code{from + 4 * pi} gives 0. With
  \code{lower.tail = FALSE} the probability of the rest of the turn is
  computed directly, not as one minus the lower one, so that small
  probabilities near the end of the turn keep their relative accuracy;
  with \code{log.p = TRUE} probabilities near 1 are taken from the other
  arc and probabilities that underflow from the law on the line, so that
  their logarithms stay accurate.

  \code{qwtpgn} inverts \code{pwtpgn}: it returns the angle \eqn{t} in
  \eqn{[}\code{from}\eqn{,} \code{from + 2 * pi}\eqn{]} whose arc from
  \code{from} has probability \code{prob} (or, with
  \code{lower.tail = FALSE}, whose arc to \code{from + 2 * pi} has it).
  Probability 0 gives \code{from} and 1 gives \code{from + 2 * pi}.

  \code{rwtpgn} draws on the line (the draws of \code{\link{rtpgn}}, the
  same for the same seed) and wraps the draws into
  \eqn{[0, 2\pi)}: each draw lies below \code{mu} with probability
  \code{p}, at a distance from \code{mu} of \eqn{\sigma Z / m}, where
  \eqn{m = 1 - p} below \code{mu} and \eqn{m = p} above it, and \eqn{Z}
  has the density proportional to \eqn{\exp(-z^\beta)} on \eqn{z > 0}
  (\eqn{Z^\beta} is a gamma variable of shape \eqn{1/\beta}). It uses the
  current random number generator, so that \code{\link{set.seed}}
  reproduces the draws.

  Angles given as plain numbers are radians measured counter-clockwise
  from 0. Objects of class \code{"circular"} (from the \pkg{circular}
  package, which is not needed otherwise) carry their units
  (\code{"radians"}, \code{"degrees"} or \code{"hours"}, with 24 hours to
  the turn), their zero (an angle in radians counter-clockwise from 0) and
  their rotation (\code{"counter"} or \code{"clock"}) in the attribute
  \code{"circularp"}; such an angle with the stored value \eqn{v} is the
  angle \eqn{zero \pm v \cdot u} in radians, with \eqn{u} the radians per
  unit and the sign \eqn{-} for clockwise rotation. The law itself is
  always the one in radians counter-clockwise: the density is per radian,
  \code{p} is the probability of the side of decreasing standard angle,
  and the angles returned by \code{qwtpgn} and \code{rwtpgn} are plain
  radians unless \code{circular = TRUE}.

  With \code{circular = TRUE} the same angles come as an object of class
  \code{"circular"}, built by \code{circular::circular()}, as the
  \pkg{circular} package's own \code{rvonmises} and \code{qvonmises}
  return theirs. When \code{mu} is of class \code{"circular"} (for
  \code{qwtpgn}, otherwise \code{from}), the result is in its coordinate
  system: an angle \eqn{\theta}{theta} in radians becomes the value
  \eqn{\pm(\theta - zero) / u}{+/-(theta - zero) / u}, the inverse of the
  reading above, so that the functions of this package read it back as
  the same angle; its type and template are kept, and so is its modulo,
  which reduces the values as \pkg{circular} does (\code{"2pi"} into one
  turn of the units; with \code{"asis"}, the default, the values are the
  converted angles as they are, for \code{rwtpgn} the draws in
  \eqn{[0, 2\pi)}{[0, 2 pi)} converted). Otherwise the result is in
  radians counter-clockwise from 0, with the values of
  \code{circular = FALSE}. Without the \pkg{circular} package,
  \code{circular = TRUE} is an error.

  The functions are vectorised like \code{\link{dnorm}}: the parameters
  (and \code{from}) are recycled against the first argument, \code{NA} and
  \code{NaN} give \code{NA} and \code{NaN} at their positions, and
  parameters outside their domain, infinite angles and probabilities
  outside \eqn{[0, 1]} give \code{NaN} with a warning.
}
\section{Domain and accuracy}{
  The law is defined for finite \code{mu}, positive finite \code{sigma},
  \code{p} in \eqn{(0, 1)} and positive finite \code{beta}; other values
  give \code{NaN} with a warning. Angles, locations and \code{from} beyond
  \code{1e15} radians in magnitude, where the spacing of doubles exceeds a
  tenth of a radian, have no position on the circle to speak of and give
  \code{NaN} with a warning too. Within that domain:
  \itemize{
    \item Shapes below 0.001 give the uniform law on the circle, exactly:
      the scale of the law on the line, \eqn{\sigma (1/\beta)^{1/\beta}}{sigma (1/beta)^(1/beta)},
      then exceeds \eqn{10^{2999}}{10^2999} radians for any representable
      \code{sigma}, so the law is uniform to double precision, whereas its
      wrap sums would lose about \eqn{1/\beta}{1/beta} units in the last place to
      the constant \eqn{\log\Gamma(1/\beta)}{log Gamma(1/beta)}.
    \item Shapes above \eqn{10^{300}}{10^300} give the values of
      \code{beta = 1e300}, the flat-top limit: the uniform law on
      \eqn{[\mu - \sigma/(1-p), \mu + \sigma/p]} on the line, wrapped.
    \item Flat tops with a sharp edge are summed turn by turn: where
      \code{beta > 8} and a side's rate \eqn{\lambda} (\code{p / sigma}
      above \code{mu}, \code{(1 - p) / sigma} below) has
      \eqn{2\pi\beta\lambda > 0.35}{2 pi beta lambda > 0.35} while its top spans more than 250
      turns (\eqn{1/(2\pi\lambda) > 250}{1 / (2 pi lambda) > 250}), the functions give \code{NaN}
      with a warning instead of running for seconds per value.
    \item Scales and weights may be extreme (\code{sigma} from the
      smallest subnormal to the largest double, \code{p} down to
      \code{1e-300}): the rates are formed from logarithms where their
      quotient would overflow or underflow. The relative accuracy then
      degrades with the size \eqn{L} of the log-rates to about
      \eqn{L \times 10^{-16}}{L * 1e-16} (7e-14 at log-rates near -1400).
  }
  Measured accuracy (\file{bench/accuracy.R}: 400 random laws in five
  regions, with \code{p} from 0.02 to 0.98, against direct sums over the
  wraps of the law's density on the line and of differences of
  \code{\link{pgamma}}; for heavy tails too wide for direct sums the
  distribution function is checked against the integral of the density):
  \tabular{lllll}{
    region \tab \code{sigma}, \code{beta} \tab density (relative) \tab
      \code{pwtpgn} (absolute) \tab \code{qwtpgn} (\eqn{|F(q) - u|}) \cr
    ordinary \tab 0.01-20, 0.2-8 \tab 1.4e-15 \tab 6.7e-13 \tab 8.8e-15 \cr
    wide \tab 20-1e4, 1-8 \tab 3.7e-15 \tab 8.1e-13 \tab 1.2e-15 \cr
    narrow \tab 1e-4-0.01, 0.2-8 \tab 5.9e-15 \tab 9.0e-12 \tab 7.6e-13 \cr
    small shapes \tab 1e-4-20, 0.001-0.2 \tab (see below) \tab 9.7e-13 \tab 6.7e-16 \cr
    flat tops \tab 0.01-200, 8-1e4 \tab 3.5e-15 \tab 1.2e-14 \tab 1.0e-14 \cr
  }
  For wide laws the reference itself adds thousands of differences of
  \code{pgamma}, and its rounding is of the order of the errors shown.
  Small shapes have tails too heavy for direct sums, so their density is
  checked only through its integral, the distribution function. The
  density's relative error is given where the density is not on a
  steep flank; there, as for any function of an angle, it grows with the
  slope times the rounding of the angle. The quantiles of narrow laws are
  as accurate as the angle's rounding allows: \eqn{|F(q) - u|} is about
  the density times the spacing of doubles near \eqn{q}.

  Work per value is bounded: a density costs at most a few milliseconds
  (usually below a microsecond), a probability at most about 10 ms with
  \code{tail_from = 10000} (usually a few microseconds), and a quantile at
  most 300 probabilities (about 60 in practice). Long vectors go to the
  native code in pieces, so that an interrupt stops a call within about a
  second.
}
\value{
  \code{dwtpgn}, \code{pwtpgn} and \code{qwtpgn} give a numeric vector of
  the common length of their arguments (zero if any is empty), with the
  names and dimensions of \code{x}, \code{q} or \code{prob}: the density,
  the probability of the arc, and the angle. \code{rwtpgn} gives \code{n}
  angles in \eqn{[0, 2\pi)}. With \code{circular = TRUE}, \code{qwtpgn}
  and \code{rwtpgn} give these angles as an object of class
  \code{"circular"}.
}
\seealso{
  \code{\link{dtpgn}} and \code{\link{rtpgn}} for the law on the line,
  \code{\link{wtpgn_loglik}}
  for the log-likelihood of a sample.
}
\examples{
theta <- seq(0, 2 * pi, length.out = 9)
dwtpgn(theta, mu = pi, sigma = 0.8, p = 0.3, beta = 1.5)

## the density integrates to one over the turn
f <- function(x) dwtpgn(x, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6)
integrate(f, 0, 1, rel.tol = 1e-10)$value +
  integrate(f, 1, 2 * pi, rel.tol = 1e-10)$value

## arcs: from 0 to pi, and from pi back round to 0
pwtpgn(pi, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6)
pwtpgn(pi, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6, lower.tail = FALSE)

## a turn that starts half a turn before mu: the weight lies below mu
## when the law is narrow
pwtpgn(1, mu = 1, sigma = 0.1, p = 0.7, from = 1 - pi)

## quantiles invert the distribution function
u <- c(0.1, 0.5, 0.9)
x <- qwtpgn(u, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6, from = -pi)
pwtpgn(x, mu = 1, sigma = 0.5, p = 0.7, beta = 0.6, from = -pi)

## random angles
set.seed(1)
rwtpgn(5, mu = pi, sigma = 0.5, p = 0.3, beta = 1)

## shape 2 with weight 1/2: the wrapped normal law
wn <- function(x, m, s) sapply(x, function(t) sum(dnorm(t + 2 * pi * (-20:20), m, s)))
all.equal(dwtpgn(theta, 1, 0.8), wn(theta, 1, sqrt(2) * 0.8))

## angles of class "circular": degrees, clockwise from north
if (requireNamespace("circular", quietly = TRUE)) {
  bearings <- circular::circular(c(0, 45, 90), units = "degrees",
                                 template = "geographics")
  dwtpgn(bearings, mu = pi / 2, sigma = 0.5)

  ## results of class "circular" in the system of mu: bearings in
  ## degrees, reduced into [0, 360) by the modulo
  east <- circular::circular(90, units = "degrees", template = "geographics",
                             modulo = "2pi")
  print(qwtpgn(c(0.25, 0.75), mu = east, sigma = 0.5, circular = TRUE))
  set.seed(2)
  print(rwtpgn(4, mu = east, sigma = 0.5, circular = TRUE))
}
}
\keyword{distribution}
