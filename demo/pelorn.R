# A tour of the package: the law on the line and the wrapped law for a few
# shapes and weights, as tables and as plots written to PNG files; then
# maximum-likelihood fits of two samples, set beside the von Mises and
# wrapped normal fits of the circular package when it is installed, and a
# profile of the log-likelihood over the shape.
#
# Run from the command line with an output folder (default: a temporary one):
#   Rscript demo/pelorn.R build/demo
library(pelorn)

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else file.path(tempdir(), "pelorn-demo")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

shapes <- c(0.5, 1, 2, 4)
weights <- c(0.25, 0.5)

cat("The two-piece generalized normal law on the line (mu = 0, sigma = 1)\n\n")
grid <- expand.grid(beta = shapes, p = weights)
grid$`f(0)` <- dtpgn(0, p = grid$p, beta = grid$beta)
grid$`f(-1)` <- dtpgn(-1, p = grid$p, beta = grid$beta)
grid$`f(1)` <- dtpgn(1, p = grid$p, beta = grid$beta)
grid$`F(-1)` <- ptpgn(-1, p = grid$p, beta = grid$beta)
grid$`F(0)` <- ptpgn(0, p = grid$p, beta = grid$beta)
grid$`F(1)` <- ptpgn(1, p = grid$p, beta = grid$beta)
grid$`log P(X > 40)` <- ptpgn(40, p = grid$p, beta = grid$beta,
                              lower.tail = FALSE, log.p = TRUE)
print(format(grid, digits = 5), row.names = FALSE)

png_file <- file.path(out_dir, "line-law.png")
png(png_file, width = 1000, height = 480,
    type = if (capabilities("cairo")) "cairo" else getOption("bitmapType"))
op <- par(mfrow = c(1, 2), mar = c(4.5, 4.5, 3, 1))
x <- seq(-5, 5, length.out = 801)
colours <- c("#1b9e77", "#d95f02", "#7570b3", "#e7298a")
for (p in weights) {
  dens <- sapply(shapes, function(b) dtpgn(x, p = p, beta = b))
  matplot(x, dens, type = "l", lty = 1, lwd = 2, col = colours,
          xlab = "x", ylab = "density",
          main = sprintf("mu = 0, sigma = 1, p = %.2f", p))
  legend("topright", legend = paste("beta =", shapes), col = colours,
         lwd = 2, bty = "n")
}
par(op)
invisible(dev.off())
cat("\nPlot of the densities:", normalizePath(png_file), "\n")

# The law wrapped onto the circle: densities for a few shapes and weights,
# against the angle and around the circle.
cat("\nThe wrapped law (mu = pi / 2, sigma = 1): density at a few angles\n\n")
theta <- c(0, pi / 2, pi, 3 * pi / 2)
wgrid <- expand.grid(beta = shapes, p = weights)
dens_at <- sapply(theta, function(t) dwtpgn(t, mu = pi / 2, p = wgrid$p, beta = wgrid$beta))
colnames(dens_at) <- c("f(0)", "f(pi/2)", "f(pi)", "f(3pi/2)")
print(format(cbind(wgrid, dens_at), digits = 5), row.names = FALSE)

angle <- seq(0, 2 * pi, length.out = 721)
wrapped <- lapply(weights, function(p) {
  sapply(shapes, function(b) dwtpgn(angle, mu = pi / 2, sigma = 1, p = p, beta = b))
})

linear_file <- file.path(out_dir, "wrapped-law.png")
png(linear_file, width = 1000, height = 480,
    type = if (capabilities("cairo")) "cairo" else getOption("bitmapType"))
op <- par(mfrow = c(1, 2), mar = c(4.5, 4.5, 3, 1))
for (i in seq_along(weights)) {
  matplot(angle, wrapped[[i]], type = "l", lty = 1, lwd = 2, col = colours,
          xlab = "angle (radians)", ylab = "density", xaxt = "n",
          main = sprintf("wrapped: mu = pi/2, sigma = 1, p = %.2f", weights[i]))
  axis(1, at = c(0, pi / 2, pi, 3 * pi / 2, 2 * pi),
       labels = expression(0, pi / 2, pi, 3 * pi / 2, 2 * pi))
  legend("topright", legend = paste("beta =", shapes), col = colours, lwd = 2, bty = "n")
}
par(op)
invisible(dev.off())

circle_file <- file.path(out_dir, "wrapped-circle.png")
png(circle_file, width = 1000, height = 520,
    type = if (capabilities("cairo")) "cairo" else getOption("bitmapType"))
op <- par(mfrow = c(1, 2), mar = c(1, 1, 3, 1))
for (i in seq_along(weights)) {
  # Each density is drawn as a radial distance from the unit circle, scaled
  # so that the highest peak stands out by 0.9.
  scale <- 0.9 / max(wrapped[[i]])
  reach <- 2
  plot(NA, xlim = c(-reach, reach), ylim = c(-reach, reach), asp = 1, axes = FALSE,
       xlab = "", ylab = "", main = sprintf("on the circle: p = %.2f", weights[i]))
  lines(cos(angle), sin(angle), col = "grey60")
  for (j in seq_along(shapes)) {
    r <- 1 + scale * wrapped[[i]][, j]
    lines(r * cos(angle), r * sin(angle), col = colours[j], lwd = 2)
  }
  text(c(1.08, 0, -1.08, 0) * reach * 0.93, c(0, 1.08, 0, -1.08) * reach * 0.93,
       c("0", "pi/2", "pi", "3pi/2"), col = "grey40")
  legend("bottomleft", legend = paste("beta =", shapes), col = colours, lwd = 2,
         bty = "n", cex = 0.85)
}
par(op)
invisible(dev.off())
cat("\nPlot of the wrapped densities against the angle:", normalizePath(linear_file), "\n")
cat("Plot of the wrapped densities on the circle:", normalizePath(circle_file), "\n")

# Maximum-likelihood fits. Both samples are simulated, with the seeds set
# here: one from a smooth, moderately skewed law, and one made to look like
# field data such as animal headings: sharply peaked at its mode (a cusp,
# beta < 1) and lopsided (most of the mass on one side of the mode). The
# fits run on two threads; each takes some seconds.
threads <- 2L
set.seed(101)
smooth <- rwtpgn(100, mu = pi / 2, sigma = 0.6, p = 0.35, beta = 1.8)
set.seed(202)
peaked <- rwtpgn(120, mu = 4, sigma = 0.4, p = 0.7, beta = 0.7)

# The peaked sample's shape is searched from 0.3 rather than the default
# 0.1: with a free location, shapes near 0 let the law put a spike of
# vanishing width on a single data angle, a likelihood that a cusp sample
# can reach without describing the rest of it. The profile below holds the
# shape at 0.1 too, so that this shows in its table and plot.
samples <- list(
  smooth = list(x = smooth, shape_min = 0.1,
                about = "100 angles from mu = pi/2, sigma = 0.6, p = 0.35, beta = 1.8"),
  peaked = list(x = peaked, shape_min = 0.3,
                about = "120 angles from mu = 4, sigma = 0.4, p = 0.7, beta = 0.7"))

fits <- list()
for (name in names(samples)) {
  s <- samples[[name]]
  cat(sprintf("\nThe %s sample (simulated: %s), shape searched from %g\n\n", name,
              s$about, s$shape_min))
  fits[[name]] <- wtpgn_fit(s$x, shape_min = s$shape_min, threads = threads)
  print(fits[[name]])
}

# The same samples under two laws with one shape and no skew. The circular
# package is called through its namespace: attaching it would mask
# stats::sd and stats::var.
have_circular <- requireNamespace("circular", quietly = TRUE)
comparison <- list()
for (name in names(samples)) {
  fit <- fits[[name]]
  est <- coef(fit)
  comparison[[length(comparison) + 1L]] <- data.frame(
    sample = name, law = "wrapped two-piece GN",
    parameters = sprintf("mu %.3f, sigma %.3f, p %.3f, beta %.3f",
                         est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]]),
    loglik = as.numeric(logLik(fit)), df = attr(logLik(fit), "df"))
  if (have_circular) {
    x <- circular::circular(samples[[name]]$x)
    vm <- circular::mle.vonmises(x)
    wn <- circular::mle.wrappednormal(x)
    comparison[[length(comparison) + 1L]] <- data.frame(
      sample = name, law = "von Mises",
      parameters = sprintf("mu %.3f, kappa %.3f", as.numeric(vm$mu) %% (2 * pi), vm$kappa),
      loglik = sum(circular::dvonmises(x, vm$mu, vm$kappa, log = TRUE)), df = 2L)
    comparison[[length(comparison) + 1L]] <- data.frame(
      sample = name, law = "wrapped normal",
      parameters = sprintf("mu %.3f, rho %.3f", as.numeric(wn$mu) %% (2 * pi), wn$rho),
      loglik = sum(log(circular::dwrappednormal(x, wn$mu, rho = wn$rho))), df = 2L)
  }
}
comparison <- do.call(rbind, comparison)
comparison$AIC <- 2 * comparison$df - 2 * comparison$loglik
cat("\nLog-likelihoods of the fits",
    if (have_circular) "beside the circular package's one-shape laws" else
      "(install the circular package to see the von Mises and wrapped normal fits)",
    "\n\n")
op <- options(width = 120)  # one row of the table per line
print(format(comparison, digits = 5), row.names = FALSE, right = FALSE)
options(op)

# The log-likelihood of the peaked sample with the shape held at a grid of
# values, each a fit of the other parameters: how well the data pin the
# shape down, and on which side of 1. Profiling the fit marks its own
# maximum among the points.
shape_grid <- c(0.1, 0.3, 0.5, 0.7, 1, 1.5, 2.5)
shape_profile <- profile(fits$peaked, beta = shape_grid, threads = threads)
cat("\nProfile of the peaked sample's log-likelihood over the shape\n\n")
print(format(as.data.frame(shape_profile)[c("beta", "mu", "sigma", "p", "loglik")], digits = 5),
      row.names = FALSE)
spike <- shape_profile[which.min(shape_profile$beta), ]
if (spike$loglik > as.numeric(logLik(fits$peaked))) {
  cat(sprintf(paste0(
    "\nAt beta = %g the log-likelihood (%.2f) beats the fit's (%.2f), with sigma = %.2g:\n",
    "a spike at one angle, which is why that sample's shape was searched from %g.\n"),
    spike$beta, spike$loglik, as.numeric(logLik(fits$peaked)), spike$sigma,
    samples$peaked$shape_min))
}

fit_file <- file.path(out_dir, "fit.png")
png(fit_file, width = 1000, height = 900,
    type = if (capabilities("cairo")) "cairo" else getOption("bitmapType"))
op <- par(mfrow = c(2, 2))
for (name in names(fits)) {
  plot(fits[[name]], main = paste("the", name, "sample"))
  plot(fits[[name]], type = "circle", main = paste("the", name, "sample"))
}
par(op)
invisible(dev.off())

profile_file <- file.path(out_dir, "profile.png")
png(profile_file, width = 700, height = 500,
    type = if (capabilities("cairo")) "cairo" else getOption("bitmapType"))
plot(shape_profile, main = "the peaked sample: log-likelihood over the shape")
invisible(dev.off())
cat("\nPlot of the fits (histograms and rose diagrams with the fitted densities):",
    normalizePath(fit_file), "\n")
cat("Plot of the profile over the shape:", normalizePath(profile_file), "\n")
