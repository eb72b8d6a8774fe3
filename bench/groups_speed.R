# Times of joint fits of groups: three groups of 300 raw angles from laws
# of different locations and the same scale, weight and shape, on 8
# threads. The groups' own fits (wtpgn_fit of each, and wtpgn_groups with
# nothing shared, which makes them in one call), the joint fits with one
# parameter separate (mu, sigma or beta) and the rest shared, and the fit
# with all four shared. Then the goal: a joint fit with one parameter
# separate within 3 times the groups' own fits (the sum of the three
# wtpgn_fit times). Each time is the median of a few runs in this session;
# a goal missed is reported with its figures and does not stop the bench.
#
# Usage: Rscript bench/groups_speed.R [--runs=3]
suppressPackageStartupMessages(library(pelorn))
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
source(file.path(dirname(script), "timing.R"))

runs <- bench_runs()
threads <- 8L

seconds_of <- function(f) median_seconds(f, runs)

# Locations a quarter to a half of a radian apart: the groups overlap, as
# treatments of one experiment do.
set.seed(20261220)
locations <- c(a = 0.8, b = 1.3, c = 2.1)
n <- 300L
x <- unlist(lapply(locations, function(mu) c(rwtpgn(n, mu, sigma = 0.5, p = 0.4, beta = 1.8))))
group <- factor(rep(names(locations), each = n))

rows <- list()
add <- function(what, seconds, loglik, df) {
  rows[[length(rows) + 1L]] <<- data.frame(fit = what, seconds = seconds, loglik = loglik, df = df)
}
own <- 0
for (g in names(locations)) {
  fit <- NULL
  s <- seconds_of(function() fit <<- wtpgn_fit(x[group == g], threads = threads))
  own <- own + s
  add(sprintf("wtpgn_fit, group %s", g), s, fit$loglik, 4)
}
parameters <- c("mu", "sigma", "p", "beta")
fits <- list(`nothing shared` = character(0),
             `mu separate` = setdiff(parameters, "mu"),
             `sigma separate` = setdiff(parameters, "sigma"),
             `beta separate` = setdiff(parameters, "beta"),
             `all shared` = parameters)
for (what in names(fits)) {
  fit <- NULL
  s <- seconds_of(function() {
    fit <<- wtpgn_groups(x, group, shared = fits[[what]], threads = threads)
  })
  add(sprintf("wtpgn_groups, %s", what), s, fit$loglik, fit$df)
}

tab <- do.call(rbind, rows)
cat(sprintf("Three groups of %d raw angles, %d threads, median of %d runs\n", n, threads, runs))
print(format(tab, digits = 6), row.names = FALSE)

verdict <- function(met) if (isTRUE(met)) "met" else "MISSED"
limit <- 3 * own
cat(sprintf("\nGoal (%d threads): a joint fit with one parameter separate within 3 x the groups' own fits (%.2f s) = %.2f s\n",
            threads, own, limit))
for (what in c("mu separate", "sigma separate", "beta separate")) {
  s <- tab$seconds[tab$fit == sprintf("wtpgn_groups, %s", what)]
  cat(sprintf("  %s: %.2f s, %.2f x the own fits: %s\n", what, s, s / own, verdict(s <= limit)))
}
