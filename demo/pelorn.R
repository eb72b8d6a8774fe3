# A tour of the package: the law on the line for a few shapes and weights,
# as a table and as a plot written to a PNG file.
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
