# Direct calls of the registered routines, for tests of the native layer.
call_routine <- function(name, ...) .C(name, ..., NAOK = TRUE, PACKAGE = "pelorn")

line_pdist <- function(x, mu, sigma, beta, right, left) {
  call_routine("drel_pdist", as.double(x), length(x), mu, sigma, beta, right, left,
               out = double(length(x)))$out
}

# expect_identical() compares through waldo, which does not tell NA from
# NaN; this does.
expect_missing <- function(object, expected) {
  expect_true(identical(object, expected),
              label = paste(deparse(object), "is not identical to", deparse(expected)))
}
