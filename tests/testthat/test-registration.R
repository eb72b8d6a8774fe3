# The complete tables of routines, .C and .Call, in registration order with
# argument counts.
all_routines <- c(
  drel_density = 8L, drel_pdist = 8L, drel_cf = 11L, drel_trigmom = 8L,
  drel_decay = 4L, drel_wdensity = 9L, drel_nll = 8L, drel_wcdf = 8L,
  drel_wquant = 8L, drel_fit = 12L, drel_profile = 13L, drel_grouped_ll = 10L,
  drel_fit_batch = 14L, drel_info = 8L
)
all_call_routines <- c(drel_limits = 0L, drel_rate_bound = 3L, drel_bin_counts = 3L,
                       drel_fit_penalized = 11L, drel_profile_penalized = 11L,
                       drel_fit_batch_penalized = 12L, drel_mix_fit = 12L,
                       drel_mix_loglik = 7L, drel_groups_fit = 13L)

test_that("routines are registered in table order with their argument counts", {
  reg <- getDLLRegisteredRoutines("pelorn")
  expect_length(reg$.External, 0)
  expect_length(reg$.Fortran, 0)
  for (kind in c(".C", ".Call")) {
    table <- if (kind == ".C") all_routines else all_call_routines
    routines <- reg[[kind]]
    counts <- vapply(routines, function(r) as.integer(r$numParameters), 1L)
    names(counts) <- vapply(routines, function(r) r$name, "")
    expect_setequal(names(counts), names(table))
    expect_equal(counts, table[names(counts)], label = kind)
    expect_false(is.unsorted(match(names(counts), names(table))), label = kind)
  }
})

test_that("a registered name with its count reaches the routine", {
  res <- call_routine("drel_density", c(-1, 0, 2), 3L, 0, 1, 2, 0.5, 0.5, out = double(3))
  expect_equal(res$out, dnorm(c(-1, 0, 2), sd = sqrt(2)), tolerance = 1e-14)
})

test_that("the host refuses a wrong argument count and unregistered names", {
  x <- 1
  expect_error(call_routine("drel_density", x, 1L, 0, 1, 2, 0.5, 0.5), "argument")
  expect_error(call_routine("drel_density", x, 1L, 0, 1, 2, 0.5, 0.5, double(1), 0), "argument")
  expect_error(.Call("drel_bin_counts", x, 0.5, PACKAGE = "pelorn"), "argument")
  expect_error(.Call("drel_limits", x, PACKAGE = "pelorn"), "argument")
  for (name in c("gamma_inc", "log_add_exp", "R_init_pelorn", "drel_nonexistent")) {
    expect_false(is.loaded(name, PACKAGE = "pelorn"), label = name)
    expect_error(call_routine(name, x), label = name)
  }
})
