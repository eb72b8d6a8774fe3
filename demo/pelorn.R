# What the package is for, in one run: directions that are lopsided or
# sharply peaked, which the von Mises and wrapped normal laws cannot
# describe, fitted by the wrapped two-piece generalized normal law. The
# data are the directions that 100 ants chose towards a target (Fisher's
# data set B.7, from the circular package), recorded to the nearest 10
# degrees; without the circular package, a sample simulated to look like
# them. The demo prints the fit, its comparison with von Mises and wrapped
# normal fits by AIC and the profile over the shape, and writes the plots
# as PNG files.
#
# Run from the command line with an output folder (default: a temporary one):
#   Rscript demo/pelorn.R build/demo
library(pelorn)

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else file.path(tempdir(), "pelorn-demo")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
threads <- 2L
png_type <- if (capabilities("cairo")) "cairo" else getOption("bitmapType")
colours <- c(law = "#d95f02", vm = "#1b9e77", wn = "#7570b3")

# The data: angles in radians, known to the nearest 10 degrees, so that
# each one stands for a bin of that width centred at a multiple of it.
width <- pi / 18
if (requireNamespace("circular", quietly = TRUE)) {
  sets <- new.env()
  utils::data("fisherB7", package = "circular", envir = sets)
  degrees <- as.numeric(sets$fisherB7)
  about <- "the directions of 100 ants (data set fisherB7 of the circular package)"
} else {
  set.seed(7)
  degrees <- 10 * round(rwtpgn(100, mu = 3.2, sigma = 0.08, p = 0.48, beta = 0.5) * 18 / pi)
  about <- paste("100 directions simulated from a peaked law (install the circular",
                 "package for the real data set)")
}
x <- (degrees * pi / 180) %% (2 * pi)
cat("Data:", about, "\nrecorded to the nearest 10 degrees, which the fit finds, so it fits",
    "the counts in 10-degree bins (the grouped likelihood)\n\n")

# The wrapped two-piece generalized normal law, all four parameters free.
fit <- wtpgn_fit(x, threads = threads)
stopifnot(isTRUE(all.equal(fit$bin_width, width)))
print(summary(fit))

# The von Mises and wrapped normal laws fitted to the same counts, by
# optim() on the log-likelihood of the bins: von Mises bin probabilities
# by integrate(), wrapped normal ones as differences of pnorm() summed
# over enough wraps. A wrapped normal law is the wrapped two-piece law
# with shape 2 and weight 1/2, so pelorn's fit with those held must reach
# the same maximum, which the table shows.
counts <- tabulate(floor(x / width + 0.5) %% 36 + 1, 36)
used <- which(counts > 0)
lower <- (used - 1.5) * width
vm_density <- function(t, mu, kappa) {
  exp(kappa * (cos(t - mu) - 1)) / (2 * pi * besselI(kappa, 0, expon.scaled = TRUE))
}
wraps <- function(s) seq(-(4 + ceiling(6 * s / (2 * pi))), 4 + ceiling(6 * s / (2 * pi)))
wn_density <- function(t, mu, s) {
  rowSums(vapply(wraps(s), function(k) dnorm(t - mu + 2 * pi * k, 0, s), numeric(length(t))))
}
vm_bins <- function(mu, kappa) {
  vapply(lower, function(a) {
    integrate(vm_density, a, a + width, mu = mu, kappa = kappa, rel.tol = 1e-10)$value
  }, 0)
}
wn_bins <- function(mu, s) {
  rowSums(vapply(wraps(s), function(k) {
    pnorm(lower + width - mu + 2 * pi * k, 0, s) - pnorm(lower - mu + 2 * pi * k, 0, s)
  }, numeric(length(lower))))
}
grouped_fit <- function(bin_prob, start) {
  nll <- function(par) {
    P <- bin_prob(par[1], exp(par[2]))
    if (!all(is.finite(P) & P > 0)) return(Inf)
    -sum(counts[used] * log(P))
  }
  o <- optim(c(start[1], log(start[2])), nll, control = list(reltol = 1e-12))
  list(estimate = c(o$par[1] %% (2 * pi), exp(o$par[2])), loglik = -o$value)
}
C <- mean(cos(x))
S <- mean(sin(x))
rbar <- sqrt(C^2 + S^2)
direction <- atan2(S, C)
A1 <- function(k) besselI(k, 1, expon.scaled = TRUE) / besselI(k, 0, expon.scaled = TRUE)
vm <- grouped_fit(vm_bins, c(direction, uniroot(function(k) A1(k) - rbar, c(0, 1e5))$root))
wn <- grouped_fit(wn_bins, c(direction, sqrt(-2 * log(rbar))))
wn_held <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = threads)

row <- function(law, estimate, loglik, df) {
  data.frame(law = law, estimate = paste(names(estimate), signif(estimate, 3), sep = " = ",
                                         collapse = ", "),
             df = df, loglik = round(loglik, 2), AIC = round(2 * df - 2 * loglik, 2))
}
comparison <- rbind(
  row("von Mises", c(mu = vm$estimate[1], kappa = vm$estimate[2]), vm$loglik, 2),
  row("wrapped normal", c(mu = wn$estimate[1], sd = wn$estimate[2]), wn$loglik, 2),
  row("pelorn, beta = 2, p = 1/2",
      c(mu = coef(wn_held)[["mu"]], sd = sqrt(2) * coef(wn_held)[["sigma"]]), wn_held$loglik, 2),
  row("pelorn, all free", coef(fit), fit$loglik, 4))
cat("\nThe same counts under laws with one shape and no skew, by AIC (smaller is better)\n\n")
op <- options(width = 120)
print(comparison, row.names = FALSE, right = FALSE)
options(op)
cat(sprintf("\nWith the shape free (beta = %.2f%s) the AIC is %.1f below the best of the others.\n",
            coef(fit)[["beta"]], if (coef(fit)[["beta"]] < 1) ", a cusp" else "",
            min(comparison$AIC[1:3]) - comparison$AIC[4]))

# The profile log-likelihood over the shape: each point a fit with the
# shape held, the others free. Small shapes cost the most, so the grid is
# short; the fit's own maximum is kept with it.
profile_grid <- c(0.25, 0.5, 0.8, 1.3, 2, 3)
prof <- profile(fit, beta = profile_grid, threads = threads)
cat("\nProfile log-likelihood over the shape\n\n")
print(format(as.data.frame(prof)[c("beta", "mu", "sigma", "p", "loglik")], digits = 5),
      row.names = FALSE)
ci <- suppressWarnings(confint(prof))
cat(sprintf("\n95%% profile interval of the shape: %.3f to %.3f\n", ci[1, 1], ci[1, 2]))

# The plots: the histogram and the rose diagram of the fit with the two
# reference densities drawn on the same scales (the rose's radius is the
# square root of the density, with rings labelled in density), and the
# profile.
theta <- seq(0, 2 * pi, length.out = 1441)
references <- cbind(vm = vm_density(theta, vm$estimate[1], vm$estimate[2]),
                    wn = wn_density(theta, wn$estimate[1], wn$estimate[2]))
add_legend <- function(where) {
  legend(where, c("wrapped two-piece GN", "von Mises", "wrapped normal"), col = colours,
         lwd = 2, lty = 1:3, bty = "n", cex = 0.9)
}
files <- c(fit = file.path(out_dir, "fit.png"), rose = file.path(out_dir, "rose.png"),
           profile = file.path(out_dir, "profile.png"))

png(files[["fit"]], width = 900, height = 600, type = png_type)
plot(fit, main = "Ants: the fits against the counts in 10-degree bins")
matlines(theta, references, col = colours[2:3], lwd = 2, lty = 2:3)
add_legend("topleft")
invisible(dev.off())

png(files[["rose"]], width = 750, height = 750, type = png_type)
plot(fit, type = "circle", main = "Ants: rose diagram with the fitted densities")
for (j in 1:2) {
  r <- sqrt(references[, j])
  lines(r * cos(theta), r * sin(theta), col = colours[j + 1], lwd = 2, lty = j + 1)
}
add_legend("bottomleft")
invisible(dev.off())

png(files[["profile"]], width = 800, height = 550, type = png_type)
plot(prof, main = "Ants: profile log-likelihood over the shape")
invisible(dev.off())

cat("\nPlots:\n", paste0("  ", normalizePath(files), "\n"), sep = "")
