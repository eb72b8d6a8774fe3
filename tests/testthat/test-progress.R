# Progress of long work: signalled through progressr, shown only when the
# user asks for it, and never a change in the result.

count_progress <- function(expr) {
  n <- 0L
  value <- withCallingHandlers(expr, progression = function(c) n <<- n + 1L)
  list(value = value, steps = n)
}

test_that("fits, profiles and bootstraps signal their progress and change nothing", {
  skip_if_not_installed("progressr")
  # progressr reports outside interactive sessions only when enabled.
  op <- options(progressr.enable = TRUE)
  on.exit(options(op), add = TRUE)
  set.seed(41)
  x <- rwtpgn(40, mu = 1, sigma = 0.6, p = 0.4, beta = 2)
  fit <- count_progress(wtpgn_fit(x, beta = 2, threads = 1))
  expect_gte(fit$steps, 2L)
  prof <- count_progress(wtpgn_profile(x, beta = c(1.5, 2, 3), threads = 1))
  expect_gte(prof$steps, 3L)
  # One shape a call here, three in one call before: the same fits.
  expect_identical(prof$value, wtpgn_profile(x, beta = c(1.5, 2, 3), threads = 3))
  gof <- count_progress(wtpgn_gof(fit$value, R = 3, threads = 1))
  expect_gte(gof$steps, 3L)
  # Without handlers nothing is shown.
  expect_silent(wtpgn_fit(x, beta = 2, threads = 1))
  # With a handler, a bar is drawn.
  out <- capture.output(type = "message", invisible(progressr::with_progress(
    wtpgn_profile(x, beta = c(1.5, 2), threads = 1),
    handlers = progressr::handler_txtprogressbar(file = stderr()))))
  expect_true(length(out) > 0)
})
