# What the package is for, in one run: directions that are lopsided or
# sharply peaked, which the von Mises and wrapped normal laws cannot
# describe, fitted by the wrapped two-piece generalized normal law. The
# data are 310 wind directions measured at Col de la Roa in the Italian
# Alps (data set wind of the circular package, radians); without the
# circular package, a sample simulated to look like them. The demo prints
# the fit, its comparison with its special cases and the classical laws by
# AIC and likelihood-ratio tests, and the profile over the shape; then a
# mixture fit of headings with two modes; the tests of whether groups of
# bearings differ; and writes the plots as PNG files.
#
# Run from the command line with an output folder (default: a temporary one):
#   Rscript demo/pelorn.R build/demo
library(pelorn)

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else file.path(tempdir(), "pelorn-demo")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
threads <- 2L
png_type <- if (capabilities("cairo")) "cairo" else getOption("bitmapType")

if (requireNamespace("circular", quietly = TRUE)) {
  sets <- new.env()
  utils::data("wind", package = "circular", envir = sets)
  x <- as.numeric(sets$wind) %% (2 * pi)
  about <- "310 wind directions at Col de la Roa (data set wind of the circular package)"
} else {
  set.seed(7)
  x <- rwtpgn(310, mu = 0.02, sigma = 0.085, p = 0.31, beta = 0.57)
  about <- paste("310 directions simulated from a lopsided, peaked law (install the",
                 "circular package for the real data set)")
}
cat("Data:", about, "\n\n")

# The wrapped two-piece generalized normal law, all four parameters free.
fit <- wtpgn_fit(x, threads = threads)
print(summary(fit))

# The law against its special cases and the classical laws, all fitted to
# the same angles with the same likelihood, by AIC; and the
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

# Where the law earns its keep: the AIC it gains over its own symmetric
# form (the asymmetry) and over the best classical law (the peak).
aic <- stats::setNames(comparison$AIC, comparison$model)
classic <- intersect(c("von Mises", "wrapped Cauchy", "wrapped normal"), names(aic))
best <- classic[which.min(aic[classic])]
beta <- coef(fit)[["beta"]]
cat(sprintf(paste0("\nThe law's AIC is %.1f below that of its symmetric form (the ",
                   "asymmetry, p = %.2f) and %.1f below the best classical law (%s), ",
                   "%.1f below von Mises; its shape %.2f is %s.\n"),
            aic[["symmetric"]] - aic[["wtpgn"]], coef(fit)[["p"]],
            aic[[best]] - aic[["wtpgn"]], best, aic[["von Mises"]] - aic[["wtpgn"]], beta,
            if (beta < 1) "a cusp, sharper than a Laplace peak" else "a rounded peak"))

# The profile log-likelihood over the shape: each point a fit with the
# shape held, the others free. Small shapes cost the most, so the grid is
# short; the fit's own maximum is kept with it.
profile_grid <- c(0.5, 0.7, 1, 1.5, 2, 3)
prof <- profile(fit, beta = profile_grid, threads = threads)
cat("\nProfile log-likelihood over the shape\n\n")
print(format(as.data.frame(prof)[c("beta", "mu", "sigma", "p", "loglik")], digits = 5),
      row.names = FALSE)
ci <- suppressWarnings(confint(prof))
# An end the profile does not reach within its grid is NA: the interval
# then reaches at least as far as the grid.
ends <- ifelse(is.na(ci[1, ]),
               paste(c("below", "above"), range(profile_grid)),
               sprintf("%.3f", ci[1, ]))
cat(sprintf("\n95%% profile interval of the shape: %s to %s\n", ends[1], ends[2]))

# Several modes: the headings of 76 turtles after laying their eggs
# (fisherB3c of the circular package, degrees clockwise from north), a main
# mode and a second one opposite it; without the circular package, a
# sample simulated to look like them. Mixtures of one to three components,
# the best by BIC kept with the table of all, and the two-component fit.
if (requireNamespace("circular", quietly = TRUE)) {
  utils::data("fisherB3c", package = "circular", envir = sets)
  turtles <- sets$fisherB3c
  about_turtles <- "76 turtle headings (data set fisherB3c of the circular package)"
} else {
  set.seed(12)
  turtles <- round(c(rwtpgn_mix(76, c(0.8, 0.2), mu = c(1.1, 4.2), sigma = c(0.4, 0.2),
                                p = 0.5, beta = c(1.4, 1.2))) * 180 / pi) %% 360 * pi / 180
  about_turtles <- "76 headings simulated with two modes"
}
cat("\nMixtures:", about_turtles, "\n\n")
mixes <- wtpgn_mix(turtles, k = 1:3, threads = threads, seed = 1)
print(mixes$k_table, row.names = FALSE)
two <- wtpgn_mix(turtles, k = 2, threads = threads, seed = 1)
cat("\n")
print(two)

# Several groups: the vanishing bearings of three groups of homing pigeons
# (pigeons of the circular package: unmanipulated birds and two kinds of
# nerve section); without the circular package, three groups simulated
# alike. Do the treatments change the direction, or the spread? Joint fits
# (the shape held at 2, to keep the demo short) with one law for all, the
# scale separate per group, and everything separate, by likelihood-ratio
# tests; then the location by a parametric bootstrap of wrapped normal
# groups beside the Watson-Williams test of the circular package.
if (requireNamespace("circular", quietly = TRUE)) {
  utils::data("pigeons", package = "circular", envir = sets)
  homing <- data.frame(bearing = circular::circular(sets$pigeons$bearing, units = "degrees"),
                       treatment = sets$pigeons$treatment)
  about_homing <- "108 pigeons in three groups (data set pigeons of the circular package)"
} else {
  set.seed(13)
  homing <- data.frame(
    bearing = round(c(rwtpgn(41, mu = 0.1, sigma = 0.5), rwtpgn(27, mu = 1, sigma = 3),
                      rwtpgn(40, mu = 0.2, sigma = 0.5)) * 180 / pi) %% 360 * pi / 180,
    treatment = factor(rep(c("c", "on", "v1"), c(41, 27, 40))))
  about_homing <- "108 bearings simulated in three groups"
}
cat("\nGroups:", about_homing, "\n\n")
joint <- function(shared) {
  wtpgn_groups(bearing ~ treatment, data = homing, shared = shared, beta = 2,
               threads = threads)
}
spread <- joint(c("mu", "p"))
print(anova(joint(c("mu", "sigma", "p")), spread, joint(character(0))))
set.seed(5)
# The raw likelihood: a shape held at 2 puts no spike on a repeated
# bearing, and its fits are several times quicker than those of 360 bins.
print(wtpgn_groups_test(bearing ~ treatment, data = homing, differ = "mu", R = 19,
                        symmetric = TRUE, beta = 2, bin_width = "raw", threads = threads))
if (requireNamespace("circular", quietly = TRUE)) {
  ww <- suppressWarnings(circular::watson.williams.test(homing$bearing, homing$treatment))
  cat(sprintf("Watson-Williams test of equal mean directions: p = %.3g\n", ww$p.value))
}

# The plots: the histogram and the rose diagram of the angles with the
# fitted densities of every law (the rose's radius is the square root of
# the density, with rings labelled in density), the profile, the
# mixture and each group's law with the scale separate.
files <- c(fit = file.path(out_dir, "fit.png"), rose = file.path(out_dir, "rose.png"),
           profile = file.path(out_dir, "profile.png"),
           mixture = file.path(out_dir, "mixture.png"),
           groups = file.path(out_dir, "groups.png"))

png(files[["fit"]], width = 900, height = 600, type = png_type)
plot(comparison, center = "mu")
invisible(dev.off())

png(files[["rose"]], width = 750, height = 750, type = png_type)
plot(comparison, type = "circle")
invisible(dev.off())

png(files[["profile"]], width = 800, height = 550, type = png_type)
plot(prof, main = "Wind: profile log-likelihood over the shape")
invisible(dev.off())

png(files[["mixture"]], width = 1100, height = 550, type = png_type)
op <- par(mfrow = c(1, 2))
plot(two)
plot(two, type = "circle")
par(op)
invisible(dev.off())

png(files[["groups"]], width = 1100, height = 420, type = png_type)
plot(spread)
invisible(dev.off())

cat("\nPlots:\n", paste0("  ", normalizePath(files), "\n"), sep = "")
