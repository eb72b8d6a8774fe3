\name{tpgn_cf}
\alias{tpgn_cf}
\title{Characteristic Function of the Two-Piece Generalized Normal Law}
\description{
  The characteristic function \eqn{E[e^{itX}]}{E[exp(i t X)]} of the
  two-piece generalized normal law on the real line, as a complex vector.
}
\usage{
tpgn_cf(t, mu = 0, sigma = 1, p = 0.5, beta = 2,
        method = c("contour", "series"), tol = 1e-14)
}
\arguments{
  \item{t}{vector of real arguments.}
  \item{mu, sigma, p, beta}{the law's location, scale, weight and shape,
    as in \code{\link{dtpgn}}; recycled with \code{t}.}
  \item{method}{\code{"contour"} (the default) integrates along a ray of
    the complex plane on which the integrand does not oscillate; it
    always answers. \code{"series"} sums a series term by term and gives
    \code{NaN} where rounding would spoil \code{tol}: with
    \eqn{\beta > 1}{beta > 1} for large \eqn{|\sigma t|}{|sigma t|}, with
    \eqn{\beta < 1}{beta < 1} for small ones. \eqn{\beta = 1} has a closed
    form.}
  \item{tol}{the relative accuracy asked for: a single non-negative
    number; values below \eqn{10^{-14}}{1e-14} act as \eqn{10^{-14}}{1e-14}.}
}
\details{
  The law is the mixture of two one-sided generalized normal variables,
  \eqn{X = \mu + (\sigma/p) Y}{X = mu + (sigma / p) Y} with probability
  \eqn{1 - p} and \eqn{X = \mu - (\sigma/(1 - p)) Y}{X = mu - (sigma / (1 - p)) Y}
  with probability \eqn{p}, where \eqn{Y > 0} has density
  \eqn{e^{-y^\beta} / \Gamma(1 + 1/\beta)}{exp(-y^beta) / Gamma(1 + 1 / beta)};
  its characteristic function is built from that of \eqn{Y}.
  At integer \eqn{t = k} it is the \eqn{k}-th trigonometric moment of the
  wrapped law (\code{\link{wtpgn_moments}}). \code{tpgn_cf(0)} is 1 and
  \code{tpgn_cf(-t)} is \code{Conj(tpgn_cf(t))}. Missing values and
  invalid parameters are handled as in \code{\link{dtpgn}}; an infinite
  \code{t} gives \code{NaN} with a warning.
}
\section{Domain and accuracy}{
  Shapes from \code{1e-300} to 1000 are computed; others give \code{NaN}
  with a warning, as do arguments that the series method refuses. Against
  quadratures in \R over the line, the contour method agrees to 1.2e-14 for
  shapes up to 50 and to 2e-12 up to 1000, where a value can cost about a
  second.
}
\value{A complex vector with the length, names and dimensions of the
  recycled \code{t}.}
\seealso{\code{\link{dtpgn}}, \code{\link{wtpgn_moments}}}
\examples{
tpgn_cf(c(0, 0.5, 1, 2), mu = 1, sigma = 0.8, p = 0.3, beta = 1.5)
## the normal case: beta = 2 and p = 1/2 is a normal law of variance 2 sigma^2
tpgn_cf(1.3, sigma = 0.7)
exp(-1.3^2 * 0.7^2)
## series and contour agree where the series answers
tpgn_cf(0.8, beta = 3, method = "series") - tpgn_cf(0.8, beta = 3)
}
\keyword{distribution}
