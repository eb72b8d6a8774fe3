# Batches in chunks: each chunk is a batch call of its own, so the records
# depend on the chunk size alone, whichever future plan runs the chunks, and
# the summary is that of the joined records.

# Five small samples around a location near 0, so that the estimates fall on
# both sides of it and the location's spread must be taken on the circle;
# symmetric fits, which are quick.
set.seed(41)
chunk_samples <- replicate(5, rwtpgn(30, mu = 0.05, sigma = 0.3, p = 0.5, beta = 2))
chunk_start <- c(mu = 0.05, sigma = 0.3, p = 0.5, beta = 2)

chunked_batch <- function(chunk_size, samples = chunk_samples) {
  b <- wtpgn_fit_batch(samples, chunk_start, symmetric = TRUE, shape_min = 1.2,
                       threads = 1L, chunk_size = chunk_size)
  b$call <- NULL
  b
}

test_that("one chunk is one batch call, and more chunks are one call each", {
  one <- chunked_batch(NULL)
  for (size in c(5, 1e9)) expect_identical(chunked_batch(size), one, label = size)

  skip_if_not_installed("future.apply")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  b <- chunked_batch(2)
  parts <- lapply(list(1:2, 3:4, 5), function(j) {
    chunked_batch(NULL, chunk_samples[, j, drop = FALSE])$estimates
  })
  joined <- do.call(rbind, parts)
  rownames(joined) <- NULL
  expect_identical(b$estimates, joined)
  expect_identical(b[c("start", "n")], one[c("start", "n")])
  # A sample's fit is seeded by its position in its call: the first chunk
  # is where both calls agree.
  expect_identical(b$estimates[1:2, ], one$estimates[1:2, ])

  est <- b$estimates
  error <- (est$mu - chunk_start[["mu"]] + pi) %% (2 * pi) - pi
  expect_true(any(est$mu > pi) && any(est$mu < pi))
  expect_equal(b$summary,
               c(sd_mu = sd(error), sd_sigma = sd(est$sigma), sd_p = sd(est$p),
                 sd_beta = sd(est$beta), beta_below_1 = mean(est$beta < 1)),
               tolerance = 1e-12)
})

test_that("failed fits in chunks are summarized as in one call", {
  skip_if_not_installed("future.apply")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  x <- impossible_box$x
  start <- impossible_box$start
  batch <- function(chunk_size) {
    wtpgn_fit_batch(matrix(x, 15, 3), start, bin_width = pi / 4, symmetric = TRUE,
                    threads = 1L, chunk_size = chunk_size)$summary
  }
  expect_warning(one <- batch(NULL), "3 of 3 fits found no parameters")
  expect_warning(chunked <- batch(1), "3 of 3 fits found no parameters")
  expect_missing(chunked, one)
})

test_that("the records do not depend on the future plan", {
  skip_if_not_installed("future.apply")
  skip_on_cran()
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  sequential <- chunked_batch(2)
  future::plan(future::multisession, workers = 2)
  expect_identical(chunked_batch(2), sequential)
})

test_that("chunks report one step each to progressr", {
  skip_if_not_installed("future.apply")
  skip_if_not_installed("progressr")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  steps <- integer(0)
  counter <- progressr::make_progression_handler("counter", list(
    update = function(config, state, progression, ...) steps <<- c(steps, state$step)
  ), enable = TRUE)
  progressr::with_progress(b <- chunked_batch(2), handlers = counter, enable = TRUE)
  expect_identical(as.integer(steps), 1:3)
  expect_identical(b, chunked_batch(2))
})

test_that("the chunk size is checked", {
  for (bad in list(0, -1, 1.5, NA, Inf, "2", c(1, 2), TRUE)) {
    expect_error(chunked_batch(bad), "'chunk_size' must be a single whole number",
                 label = deparse(bad))
  }
})
