# Fits through the registered routines give the same records, bit for bit,
# whatever the number of threads: every parallel stage writes its own slots
# and all sums and choices are made afterwards in index order.

fit_record <- function(x, threads, grouped = 0L, bin_width = 0, shape_min = 2,
                       symmetric = 0L, shape_fixed = 0, radius = pi) {
  call_routine("drel_fit", as.double(x), length(x), as.integer(grouped),
               as.double(bin_width), 0, as.double(shape_min), as.integer(symmetric),
               as.double(shape_fixed), as.double(radius), 64L, as.integer(threads),
               out = double(12))$out
}

same_bits <- function(a, b) identical(a, b)

test_that("single fits do not depend on the thread count", {
  # Fits at four thread counts: run by make test, not in a CRAN check (the
  # native tests check the same in every parallel stage).
  skip_on_cran()
  set.seed(11)
  # 130 angles: enough for the likelihood itself to run in parallel blocks.
  x <- rwtpgn(130, mu = 2, sigma = 0.8, p = 0.35, beta = 3)
  y <- rwtpgn(20, mu = 5, sigma = 0.4, p = 0.5, beta = 0.6)
  cases <- list(
    raw = list(x = x),
    grouped = list(x = x, grouped = 1L, bin_width = 2 * pi / 130),
    symmetric = list(x = x, symmetric = 1L),
    held_shape = list(x = x, shape_fixed = 2.7),
    cusp_anchored = list(x = y, shape_min = 0.4, shape_fixed = 0.6, radius = 0.5)
  )
  for (name in names(cases)) {
    args <- cases[[name]]
    one <- do.call(fit_record, c(args, threads = 1L))
    expect_true(is.finite(one[5]), label = name)
    for (threads in c(2L, 8L)) {
      expect_true(same_bits(do.call(fit_record, c(args, threads = threads)), one),
                  label = paste(name, "with", threads, "threads"))
    }
  }
})

test_that("profiles and batches do not depend on the thread count", {
  set.seed(12)
  x <- rwtpgn(40, mu = 1, sigma = 0.6, p = 0.4, beta = 2.5)
  shapes <- c(2, 3.5, 5)
  profile_records <- function(threads) {
    call_routine("drel_profile", x, length(x), 0L, 0, 0, 2, shapes, length(shapes),
                 0L, pi, 64L, as.integer(threads), out = double(12 * length(shapes)))$out
  }
  one <- profile_records(1L)
  for (threads in c(2L, 8L)) expect_true(same_bits(profile_records(threads), one))
  expect_identical(matrix(one, 12)[4, ], exp(log(shapes)))

  samples <- replicate(4, rwtpgn(25, mu = 1, sigma = 0.6, p = 0.4, beta = 2.5))
  start <- c(1, 0.6, 0.4, 2.5, log(0.4 / 0.6), log(0.6 / 0.6))
  batch <- function(threads) {
    call_routine("drel_fit_batch", as.vector(samples), 25L, 4L, 0L, 0, 0, 2, 0L, pi,
                 64L, as.integer(threads), start, records = double(48),
                 summary = double(5))[c("records", "summary")]
  }
  one <- batch(1L)
  for (threads in c(2L, 8L)) expect_true(same_bits(batch(threads), one))

  # The summary, recomputed from the records: spreads on the circle for the
  # location, plain standard deviations for the rest.
  rec <- matrix(one$records, 12)
  err <- rec[1, ] - start[1]
  err <- err - 2 * pi * round(err / (2 * pi))
  expect_equal(one$summary,
               c(sd(err), sd(rec[2, ]), sd(rec[3, ]), sd(rec[4, ]), mean(rec[4, ] < 1)),
               tolerance = 1e-12)
  # Sample i is fitted from seed 5000 + i: the same sample at another
  # position gives another jitter of the start, but the same sample at the
  # same position the same record.
  again <- call_routine("drel_fit_batch", as.vector(samples[, 1:2]), 25L, 2L, 0L, 0, 0,
                        2, 0L, pi, 64L, 1L, start, records = double(24),
                        summary = double(5))$records
  expect_identical(again, one$records[1:24])
})
