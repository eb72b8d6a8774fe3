# wtpgn_fit against what an R user would write without the package: the
# wrapped density coded in plain R as a sum over 21 copies of the law on the
# line (k = -10 .. 10), and one Nelder-Mead run of optim from a start taken
# from the sample's circular moments. That fit is local: one start, no
# search over the shape, no anchoring at a cusp, so it can stop well short
# of the maximum. The log-likelihood reached by each is evaluated the same
# way, with wtpgn_loglik at its estimate. The R density is checked against
# dtpgn and dwtpgn before anything is timed.
#
# Usage: Rscript bench/fit_vs_optim.R [SECONDS], the time the script may
# take (default 240). A fit's time is predicted from the same method at the
# smaller size, in proportion to n; a call predicted to take more than a
# fifth of the budget, or more than is left of it, is not made.
suppressPackageStartupMessages(library(pelorn))
# The fit an R user would write: its density and its optim call.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "diy_fit.R"))

args <- commandArgs(trailingOnly = TRUE)
budget_seconds <- if (length(args)) as.numeric(args[1]) else 240
if (length(args) > 1L || !isTRUE(budget_seconds > 0)) {
  stop("usage: Rscript bench/fit_vs_optim.R [SECONDS]")
}
call_cap <- budget_seconds / 5

mu <- 1
sigma <- 0.5
p <- 0.4  # asymmetric, so that both sides of the law are estimated
shapes <- c(regular = 2, cusp = 0.6)
sizes <- c(100, 1000)
# Short calls are repeated up to this many times while they take less than
# repeat_seconds in all; the median is kept.
repeats <- 3
repeat_seconds <- 2

# The checks: the line density integrates to 1 and agrees with dtpgn for
# both shapes. Its 21-copy wrap is compared with dwtpgn and the largest
# relative difference is printed, not required: the copies left out carry
# the heavy tails of a cusp (about 1e-4 of the density at beta = 0.6), an
# error that the user's fit inherits.
wrap_error <- numeric(0)
for (law in names(shapes)) {
  beta <- shapes[[law]]
  total <- integrate(line_density, -Inf, mu, mu = mu, sigma = sigma, p = p, beta = beta,
                     rel.tol = 1e-10)$value +
    integrate(line_density, mu, Inf, mu = mu, sigma = sigma, p = p, beta = beta,
              rel.tol = 1e-10)$value
  z <- seq(-6, 8, length.out = 401)
  line_err <- max(abs(line_density(z, mu, sigma, p, beta) / dtpgn(z, mu, sigma, p, beta) - 1))
  if (abs(total - 1) > 1e-8 || line_err > 1e-12) {
    stop(sprintf("the R density disagrees at beta = %g: integral %.12g, rel err %.3g",
                 beta, total, line_err))
  }
  theta <- seq(0, two_pi, length.out = 401)
  wrap_error[[law]] <- max(abs(wrapped_density(theta, mu, sigma, p, beta) /
                                 dwtpgn(theta, mu, sigma, p, beta) - 1))
}

now <- function() proc.time()[["elapsed"]]
script_start <- now()

# The value of f() and the median elapsed seconds of its calls.
timed <- function(f) {
  gc()
  start <- now()
  value <- f()
  times <- now() - start
  while (length(times) < repeats && sum(times) < repeat_seconds) {
    gc()
    start <- now()
    f()
    times <- c(times, now() - start)
  }
  list(value = value, seconds = median(times), calls = length(times))
}

estimate_of <- function(fit) {
  cf <- coef(fit)
  c(mu = cf[["mu"]] %% two_pi, sigma = cf[["sigma"]], p = cf[["p"]], beta = cf[["beta"]])
}

fitters <- list(
  "optim, R density" = function(x) optim_fit(x),
  "wtpgn_fit, 1 thread" = function(x) wtpgn_fit(x, threads = 1),
  "wtpgn_fit, 2 threads" = function(x) wtpgn_fit(x, threads = 2))

set.seed(20)
rows <- list()
for (law in names(shapes)) {
  beta <- shapes[[law]]
  # Seconds per angle of each method at the size before, for the
  # predictions.
  per_angle <- setNames(rep(NA_real_, length(fitters)), names(fitters))
  for (n in sizes) {
    x <- rwtpgn(n, mu, sigma, p, beta)
    runs <- list()
    for (method in names(fitters)) {
      predicted <- per_angle[[method]] * n
      left <- budget_seconds - (now() - script_start)
      if (!is.na(predicted) && (predicted > call_cap || predicted > left)) {
        runs[[method]] <- list(value = NULL, seconds = NA_real_, calls = 0L,
                               predicted = predicted)
        next
      }
      runs[[method]] <- timed(function() fitters[[method]](x))
      per_angle[[method]] <- runs[[method]]$seconds / n
    }
    reference <- runs[["wtpgn_fit, 1 thread"]]
    fit_loglik <- if (is.null(reference$value)) NA_real_ else as.numeric(logLik(reference$value))
    for (method in names(runs)) {
      run <- runs[[method]]
      est <- c(mu = NA_real_, sigma = NA_real_, p = NA_real_, beta = NA_real_)
      loglik <- NA_real_
      if (is.null(run$value)) {
        note <- sprintf("not run: predicted %.0f s", run$predicted)
      } else if (inherits(run$value, "wtpgn_fit")) {
        est <- estimate_of(run$value)
        loglik <- as.numeric(logLik(run$value))
        note <- sprintf("%d evals", run$value$evaluations)
      } else {
        est <- unlist(run$value[c("mu", "sigma", "p", "beta")])
        loglik <- wtpgn_loglik(x, est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]])
        note <- sprintf("%d evals%s", run$value$evaluations,
                        if (run$value$convergence == 0) "" else ", maxit reached")
      }
      rows[[length(rows) + 1L]] <- data.frame(
        law = law, beta = beta, n = n, method = method, seconds = run$seconds,
        "time / fit 1 thr" = run$seconds / reference$seconds,
        loglik = loglik, "loglik - fit's" = loglik - fit_loglik,
        "mu^" = est[["mu"]], "sigma^" = est[["sigma"]], "p^" = est[["p"]],
        "beta^" = est[["beta"]], calls = run$calls, note = note,
        check.names = FALSE)
    }
    rows[[length(rows) + 1L]] <- data.frame(
      law = law, beta = beta, n = n, method = "(truth)", seconds = NA_real_,
      "time / fit 1 thr" = NA_real_, loglik = wtpgn_loglik(x, mu, sigma, p, beta),
      "loglik - fit's" = wtpgn_loglik(x, mu, sigma, p, beta) - fit_loglik,
      "mu^" = mu, "sigma^" = sigma, "p^" = p, "beta^" = beta, calls = NA_integer_,
      note = "the law drawn from", check.names = FALSE)
  }
}
table <- do.call(rbind, rows)

options(width = 200)
cat(sprintf(paste0(
  "R %s; samples from rwtpgn: mu = %g, sigma = %g, p = %g; %d wraps in the R density\n",
  "optim: Nelder-Mead from the circular moments, one start; log-likelihoods by wtpgn_loglik\n",
  "the R density against dwtpgn, largest relative difference: %s\n",
  "median elapsed seconds of up to %d calls (calls); %d hardware threads reported\n",
  "budget %g s: a call predicted to take over %g s or more than is left is not made\n"),
  getRversion(), mu, sigma, p, length(wraps),
  paste(sprintf("%.2g at beta = %g", wrap_error, shapes), collapse = ", "),
  repeats, parallel::detectCores(), budget_seconds, call_cap))
print(format(table, digits = 4), row.names = FALSE)
