# What the scripts run under valgrind share: the package, R's guard bytes
# around the .C arguments, and a timed step.
suppressPackageStartupMessages(library(pelorn))
# With CBoundsCheck, R checks guard bytes around each .C argument: an
# overrun of a result buffer is reported even where the buffer sits in R's
# small-vector pages, which valgrind does not watch block by block.
options(CBoundsCheck = TRUE)

step <- function(label, expr) {
  t0 <- proc.time()[["elapsed"]]
  value <- expr
  cat(sprintf("%-44s %7.1f s\n", label, proc.time()[["elapsed"]] - t0))
  invisible(value)
}
