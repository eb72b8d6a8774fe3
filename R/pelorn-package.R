# The package's help page, and the directives of its namespace: the
# native library with its registered routines, and the functions of stats
# that the code calls unqualified, the generics its methods extend among
# them.

#' The Wrapped Two-Piece Generalized Normal Distribution
#'
#' @description
#' Distribution functions, likelihoods, fits and tests for the wrapped
#' two-piece generalized normal distribution, a law for angles with a
#' location \eqn{\mu}, a scale \eqn{\sigma > 0}, a weight
#' \eqn{0 < p < 1} that sets the asymmetry and a shape \eqn{\beta > 0}
#' that sets the peakedness, independently of one another.
#'
#' On the real line the law has the kernel
#' \eqn{\exp(-(\lambda |x - \mu|)^\beta)}{exp(-(lambda |x - mu|)^beta)}
#' with the rate \eqn{\lambda = p / \sigma}{lambda = p / sigma} above
#' \eqn{\mu}{mu} and \eqn{\lambda = (1 - p) / \sigma}{lambda = (1 - p) /
#' sigma} below it, so that \eqn{p} is the probability of lying below
#' \eqn{\mu}{mu}, which is the mode whatever \eqn{p}. Shape 2 with weight
#' 1/2 is a normal law with standard deviation
#' \eqn{\sqrt{2}\sigma}{sqrt(2) sigma}; shape 1 gives a two-piece Laplace
#' law; shapes below 1 give a cusp at \eqn{\mu}{mu}. The law on the
#' circle is that of the angle \eqn{X \bmod 2\pi}{X mod 2 pi}.
#' @details
#' The functions by task:
#' \describe{
#'   \item{The law on the line}{\code{\link{dtpgn}} (density),
#'     \code{\link{ptpgn}} (distribution function), \code{\link{qtpgn}}
#'     (quantiles) and \code{\link{rtpgn}} (random draws).}
#'   \item{The wrapped law}{\code{\link{dwtpgn}} (density),
#'     \code{\link{pwtpgn}} (the probability of an arc),
#'     \code{\link{qwtpgn}} (its inverse) and \code{\link{rwtpgn}}
#'     (random angles).}
#'   \item{Mixtures of the wrapped law}{\code{\link{dwtpgn_mix}},
#'     \code{\link{pwtpgn_mix}}, \code{\link{qwtpgn_mix}} and
#'     \code{\link{rwtpgn_mix}}: the same for a weighted sum of
#'     components; \code{\link{wtpgn_mix}}: their maximum-likelihood fit,
#'     for one number of components or the best of several by BIC, with
#'     the methods of \code{\link[=summary.wtpgn_mix]{its fits}} (standard
#'     errors from the observed information, \code{predict} of the
#'     components' probabilities, plots and the \pkg{broom} verbs).}
#'   \item{Likelihoods}{\code{\link{wtpgn_loglik}}: the log-likelihood of
#'     raw angles, or of angles grouped in bins of equal width.}
#'   \item{Fits}{\code{\link{wtpgn_fit}} (maximum likelihood by a global
#'     search, with the shape or the weight held if asked),
#'     \code{\link{wtpgn_profile}} (the profile log-likelihood over the
#'     shape), \code{\link{wtpgn_fit_batch}} (many samples at once, for
#'     simulation studies) and \code{\link{default_threads}} (the number
#'     of threads that fits use by default, set with
#'     \code{options(pelorn.threads = )}).}
#'   \item{Several groups}{\code{\link{wtpgn_groups}} (also
#'     \code{wtpgn_fit(angle ~ group, data = )}): joint fits of several
#'     samples with each parameter shared or separate per group, with the
#'     methods of \code{\link[=print.wtpgn_groups]{its fits}};
#'     \code{\link[=anova.wtpgn_groups]{anova}} and
#'     \code{\link{wtpgn_groups_test}}: which of the location, scale, weight
#'     and shape differ between the groups.}
#'   \item{Goodness of fit and comparison}{\code{\link{wtpgn_gof}}: Watson's
#'     or Kuiper's statistic against the fitted law, with a p-value from a
#'     parametric bootstrap that refits every simulated sample;
#'     \code{\link[=anova.wtpgn_fit]{anova}}: likelihood-ratio tests of
#'     nested fits (is the asymmetry real, is the peak other than
#'     normal); \code{\link{wtpgn_compare}}: this law against its special
#'     cases, the von Mises and the wrapped Cauchy laws, by AIC.}
#'   \item{Moments and transforms}{\code{\link{tpgn_cf}} (the
#'     characteristic function of the law on the line),
#'     \code{\link{wtpgn_moments}} (trigonometric moments and the circular
#'     summary), \code{\link{wtpgn_decay}} (how fast the moments fall) and
#'     \code{\link{wtpgn_info}} (the expected information and the
#'     covariance of the estimates).}
#'   \item{Methods of fits}{\code{print}, \code{\link[=summary.wtpgn_fit]{summary}},
#'     \code{coef}, \code{logLik} (so that \code{AIC} and \code{BIC}
#'     apply), \code{nobs}, \code{\link[=vcov.wtpgn_fit]{vcov}} and
#'     \code{\link[=confint.wtpgn_fit]{confint}} (standard errors and Wald
#'     intervals), \code{\link[=profile.wtpgn_fit]{profile}} (with its
#'     \code{confint} and \code{plot}), \code{\link[=plot.wtpgn_fit]{plot}}
#'     (a histogram or a rose diagram with the fitted density),
#'     \code{\link[=simulate.wtpgn_fit]{simulate}}, and the \pkg{broom}
#'     verbs \code{\link[=tidy.wtpgn_fit]{tidy}}, \code{glance} and
#'     \code{augment}.}
#' }
#'
#' Angles are radians counter-clockwise from 0, or objects of class
#' \code{"circular"}, whose units, zero and rotation are honoured. The
#' fits run in native code, in parallel, with results that do not depend
#' on the number of threads. The vignette, \code{vignette("pelorn")},
#' shows the law's shapes, fits of raw and grouped angles, their
#' comparison with von Mises and wrapped normal fits, and a test of fit;
#' \code{demo("pelorn")} fits a data set and writes its plots.
#' @seealso
#' \code{\link{dwtpgn}} for the law on the circle,
#' \code{\link{wtpgn_fit}} for fits.
#' @examples
#' ## the shape sets the peak: a cusp, a corner, a rounded and a flat top
#' theta <- seq(0, 2 * pi, length.out = 361)
#' dens <- sapply(c(0.5, 1, 2, 4), function(b) dwtpgn(theta, mu = pi, sigma = 0.6, beta = b))
#' matplot(theta, dens, type = "l", lty = 1, xlab = "angle", ylab = "density")
#'
#' ## a skewed sample, and a fit with the shape held at 2 (quick)
#' set.seed(1)
#' x <- rwtpgn(80, mu = 1, sigma = 0.6, p = 0.3, beta = 2)
#' fit <- wtpgn_fit(x, beta = 2, threads = 1)
#' fit
#' AIC(fit, wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1))
#' wtpgn_moments(1:2, mu = 1, sigma = 0.6, p = 0.3, beta = 2)
#' @keywords package distribution
#' @useDynLib pelorn, .registration = TRUE, .fixes = "C_"
#' @importFrom stats coef confint dgamma logLik nobs pgamma predict profile
#'   qgamma rgamma runif simulate vcov
"_PACKAGE"
