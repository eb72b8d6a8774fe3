# Default fits of real data sets of the circular package and of a few
# simulated samples, against the fits that a raw likelihood with the shape
# searched from 0.1 gives: whether each fit is a spike on one angle, a
# one-sided law or an interior estimate, and how the sample was fitted.
#
# Usage: Rscript bench/real_data.R [THREADS]
suppressPackageStartupMessages(library(pelorn))
if (!requireNamespace("circular", quietly = TRUE)) {
  cat("The circular package is not installed: no real data sets to fit.\n")
  quit(status = 0)
}
args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args)) as.integer(args[1]) else default_threads()

deg <- pi / 180
get_data <- function(name) {
  e <- new.env()
  utils::data(list = name, package = "circular", envir = e)
  e[[name]]
}
# Axial data (the feldspar laths) are doubled, as usual, to give angles.
samples <- list(
  "wind (radians)" = get_data("wind"),
  "termites (B.13, set 1)" = get_data("fisherB13")$set1 * deg,
  "bees (B.9)" = get_data("fisherB9") * deg,
  "ants (B.7)" = get_data("fisherB7") * deg,
  "turtles (B.3)" = get_data("fisherB3") * deg,
  "arrivals (B.1, hours)" = get_data("fisherB1c"),
  "minnows (B.4)" = get_data("fisherB4") * deg,
  "palaeocurrents (B.6, set 1)" = get_data("fisherB6")$set1 * deg,
  "pigeons (B.12)" = get_data("fisherB12") * deg,
  "pigeons (controls)" = with(get_data("pigeons"), bearing[treatment == "c"]) * deg,
  "swallows (controls)" = with(get_data("swallows"), heading[treatment == "control"]) * deg,
  "sea stars (B.11)" = get_data("fisherB11") * deg,
  "desert ants (B.10, set 2)" = get_data("fisherB10")$set2 * deg,
  "feldspar axes (B.2, doubled)" = 2 * get_data("fisherB2") * deg,
  "feldspar axes (B.5, doubled)" = 2 * get_data("fisherB5") * deg)
set.seed(1)
samples[["200 from (1, 0.4, 0.4, 0.8) to 5 degrees"]] <-
  round(rwtpgn(200, 1, 0.4, 0.4, 0.8) / (5 * deg)) * 5 * deg
set.seed(1)
samples[["300 from (4, 0.6, 0.6, 0.5)"]] <- rwtpgn(300, 4, 0.6, 0.6, 0.5)
set.seed(7)
samples[["200 from (1, 0.8, 0.3, 1.5)"]] <- rwtpgn(200, 1, 0.8, 0.3, 1.5)

describe <- function(fit) {
  est <- fit$radians
  data.frame(grouping = if (fit$grouping == "recorded") paste(fit$grid$steps, "bins") else
               fit$grouping,
             beta = signif(est[["beta"]], 3), sigma = signif(est[["sigma"]], 3),
             p = signif(est[["p"]], 3), loglik = round(fit$loglik, 1),
             verdict = if (fit$degenerate) "SPIKE" else if (fit$one_sided) "one-sided" else
               if (fit$at_bound[["beta_min"]]) "shape at lower bound" else
               if (fit$at_bound[["beta_max"]]) "shape at upper bound" else "interior")
}

rows <- lapply(names(samples), function(name) {
  x <- samples[[name]]
  before <- suppressWarnings(wtpgn_fit(x, bin_width = "raw", shape_min = 0.1, threads = threads))
  after <- suppressWarnings(wtpgn_fit(x, threads = threads))
  cat(".")
  data.frame(sample = name, n = length(x), distinct = length(unique(as.numeric(x))),
             before = describe(before), after = describe(after))
})
cat("\n")
table <- do.call(rbind, rows)
print(table, row.names = FALSE, right = FALSE)
