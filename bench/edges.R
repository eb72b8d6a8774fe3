# Costs users meet at the edges of ordinary use: parameters given per value,
# the distribution function and quantiles across laws, and the memory of a
# long run of draws against rnorm's.
suppressMessages(library(pelorn))
set.seed(1)

# Median seconds of one call over `reps` calls.
per_call <- function(f, reps = 5) median(vapply(seq_len(reps), function(i) {
  system.time(f())[["elapsed"]]
}, 0))

n <- 1e4
x <- runif(n, 0, 2 * pi)
per_value <- data.frame(
  call = c("dwtpgn(x, mu = x)", "dwtpgn(x, mu = runif(n))", "dwtpgn(x, sigma = per value)",
           "dtpgn(x, mu = per value)", "pwtpgn(x, mu = per value)"),
  us_per_value = 1e6 / n * c(
    per_call(function() dwtpgn(x, mu = x)),
    per_call(function() dwtpgn(x, mu = runif(n))),
    per_call(function() dwtpgn(x, sigma = runif(n) + 0.5)),
    per_call(function() dtpgn(x, mu = runif(n))),
    per_call(function() pwtpgn(x, mu = runif(n), sigma = 0.6, p = 0.3, beta = 1.3), 1)))
cat("Parameters given per value (microseconds per value)\n")
print(per_value, row.names = FALSE, digits = 3)

laws <- list(narrow = c(0.1, 1.3), brief = c(0.6, 1.3), wide = c(20, 1.3),
             cusp = c(0.6, 0.5), heavy = c(3, 0.3))
u <- runif(200)
q <- runif(1000, 0, 2 * pi)
rows <- lapply(names(laws), function(name) {
  l <- laws[[name]]
  data.frame(law = name, sigma = l[1], beta = l[2],
             pwtpgn_us = 1e6 / length(q) * per_call(function() pwtpgn(q, 2, l[1], 0.3, l[2]), 3),
             qwtpgn_us = 1e6 / length(u) * per_call(function() qwtpgn(u, 2, l[1], 0.3, l[2]), 3))
})
cat("\nDistribution function and quantiles (mu = 2, p = 0.3; microseconds per value)\n")
print(do.call(rbind, rows), row.names = FALSE, digits = 3)

# The largest memory R held during one call, in megabytes.
peak_mb <- function(f) {
  invisible(gc(reset = TRUE))
  f()
  g <- gc()
  sum(g[, ncol(g)])
}
cat("\nMemory of 1e7 draws (megabytes, R's largest use during the call)\n")
print(data.frame(call = c("rwtpgn(1e7)", "rnorm(1e7)"),
                 peak_mb = c(peak_mb(function() rwtpgn(1e7)), peak_mb(function() rnorm(1e7)))),
      row.names = FALSE, digits = 4)
