# What the package is for, in one run: directions that are lopsided or
# sharply peaked, which the von Mises and wrapped normal laws cannot
# describe, fitted by the wrapped two-piece generalized normal law. The
# data are the directions that 100 ants chose towards a target (Fisher's
# data set B.7, from the circular package), recorded to the nearest 10
# degrees; without the circular package, a sample simulated to look like
# them. The demo prints the fit, its comparison with the classical laws by
# AIC and likelihood-ratio tests, and the profile over the shape, and
# writes the plots as PNG files.
#
# Run from the command line with an output folder (default: a temporary one):
#   Rscript demo/pelorn.R build/demo
library(pelorn)

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else file.path(tempdir(), "pelorn-demo")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
threads <- 2L
png_type <- if (capabilities("cairo")) "cairo" else getOption("bitmapType")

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

# The law against its special cases and the classical laws, all fitted to
# the same counts (the grouped likelihood of every law), by AIC; and the
# likelihood-ratio tests of the nested ones: is the peak other than
# normal, is the asymmetry real?
comparison <- wtpgn_compare(x, threads = threads)
cat("\n")
op <- options(width = 120)
print(comparison)
options(op)
fits <- attr(comparison, "fits")
cat("\n")
print(anova(fits[["wrapped normal"]], fits[["symmetric"]], fits[["wtpgn"]]))
classic <- comparison$model %in% c("von Mises", "wrapped Cauchy", "wrapped normal")
gain <- min(comparison$AIC[classic]) - comparison$AIC[comparison$model == "wtpgn"]
cat(sprintf("\nWith the shape free (beta = %.2f%s) the AIC is %.1f %s that of the best classical law.\n",
            coef(fit)[["beta"]], if (coef(fit)[["beta"]] < 1) ", a cusp" else "", abs(gain),
            if (gain >= 0) "below" else "above"))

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

# The plots: the histogram and the rose diagram of the counts with the
# fitted densities of every law (the rose's radius is the square root of
# the density, with rings labelled in density), and the profile.
files <- c(fit = file.path(out_dir, "fit.png"), rose = file.path(out_dir, "rose.png"),
           profile = file.path(out_dir, "profile.png"))

png(files[["fit"]], width = 900, height = 600, type = png_type)
plot(comparison)
invisible(dev.off())

png(files[["rose"]], width = 750, height = 750, type = png_type)
plot(comparison, type = "circle")
invisible(dev.off())

png(files[["profile"]], width = 800, height = 550, type = png_type)
plot(prof, main = "Ants: profile log-likelihood over the shape")
invisible(dev.off())

cat("\nPlots:\n", paste0("  ", normalizePath(files), "\n"), sep = "")
