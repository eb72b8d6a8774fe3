# A tour of the package: the law on the line and the wrapped law for a few
# shapes and weights, as tables and as plots written to PNG files.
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
