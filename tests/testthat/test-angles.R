# Angles of class "circular" are read from their "circularp" attribute:
# values in their units, measured from their zero in their rotation.

as_circular <- function(value, units = "radians", zero = 0, rotation = "counter") {
  structure(value, circularp = list(type = "angles", units = units, template = "none",
                                    modulo = "asis", zero = zero, rotation = rotation),
            class = c("circular", "numeric"))
}

systems <- expand.grid(units = c("radians", "degrees", "hours"),
                       rotation = c("counter", "clock"), zero = c(0, pi / 2, -2.5),
                       stringsAsFactors = FALSE)
per_unit <- c(radians = 1, degrees = pi / 180, hours = pi / 12)

# The values that stand for the standard angles `theta` in a system.
in_system <- function(theta, s) {
  sign <- if (s$rotation == "clock") -1 else 1
  sign * (theta - s$zero) / per_unit[[s$units]]
}

test_that("circular angles give the values of the same angles in radians", {
  x <- c(0.2, 1.9, 3.5, 6, -4, 11)
  for (i in seq_len(nrow(systems))) {
    s <- systems[i, ]
    label <- paste(unlist(s), collapse = " ")
    cx <- as_circular(in_system(x, s), s$units, s$zero, s$rotation)
    cmu <- as_circular(in_system(1.3, s), s$units, s$zero, s$rotation)
    cfrom <- as_circular(in_system(-0.8, s), s$units, s$zero, s$rotation)
    expect_equal(dwtpgn(cx, cmu, 0.7, 0.3, 1.6), dwtpgn(x, 1.3, 0.7, 0.3, 1.6),
                 tolerance = 1e-13, label = label)
    expect_equal(dwtpgn(cx, 1.3, 0.7, 0.3, 1.6, log = TRUE),
                 dwtpgn(x, 1.3, 0.7, 0.3, 1.6, log = TRUE), tolerance = 1e-13, label = label)
    expect_equal(pwtpgn(cx, cmu, 0.7, 0.3, 1.6, from = cfrom),
                 pwtpgn(x, 1.3, 0.7, 0.3, 1.6, from = -0.8), tolerance = 1e-12, label = label)
    expect_equal(qwtpgn(c(0.1, 0.6), cmu, 0.7, 0.3, 1.6, from = cfrom),
                 qwtpgn(c(0.1, 0.6), 1.3, 0.7, 0.3, 1.6, from = -0.8), tolerance = 1e-12,
                 label = label)
    expect_equal(wtpgn_loglik(cx, cmu, 0.7, 0.3, 1.6), wtpgn_loglik(x, 1.3, 0.7, 0.3, 1.6),
                 tolerance = 1e-13, label = label)
    set.seed(11)
    r1 <- rwtpgn(50, cmu, 0.7, 0.3, 1.6)
    set.seed(11)
    expect_equal(r1, rwtpgn(50, 1.3, 0.7, 0.3, 1.6), tolerance = 1e-12, label = label)
  }
})

test_that("the conversion is the one the circular package itself makes", {
  skip_if_not_installed("circular")
  v <- c(-40, 0, 30, 90, 200, 400)
  for (i in seq_len(nrow(systems))) {
    s <- systems[i, ]
    cx <- circular::circular(v, units = s$units, zero = s$zero, rotation = s$rotation)
    std <- as.numeric(circular::conversion.circular(cx, units = "radians", zero = 0,
                                                    rotation = "counter"))
    label <- paste(unlist(s), collapse = " ")
    expect_equal(dwtpgn(cx, 1, 0.8, 0.6, 2.5), dwtpgn(std, 1, 0.8, 0.6, 2.5),
                 tolerance = 1e-13, label = label)
    expect_equal(pwtpgn(cx, 1, 0.8, 0.6, 2.5), pwtpgn(std, 1, 0.8, 0.6, 2.5),
                 tolerance = 1e-12, label = label)
  }
  # A geographic template: north is zero and angles run clockwise.
  north <- circular::circular(c(0, 90, 180), units = "degrees", template = "geographics")
  expect_equal(dwtpgn(north, mu = pi / 2), dwtpgn(c(pi / 2, 0, -pi / 2), mu = pi / 2),
               tolerance = 1e-14)
  # Values that circular stores reduced modulo a turn are read as stored.
  wrapped <- circular::circular(c(-1, 7), modulo = "2pi")
  expect_equal(pwtpgn(wrapped), pwtpgn(as.numeric(wrapped)))
})

test_that("angles that are results stay plain radians", {
  cmu <- as_circular(90, "degrees", 0, "counter")
  q <- qwtpgn(c(0.2, 0.8), cmu, from = as_circular(0, "hours"))
  expect_null(attributes(q))
  expect_equal(q, qwtpgn(c(0.2, 0.8), pi / 2), tolerance = 1e-14)
  r <- rwtpgn(5, cmu)
  expect_null(attributes(r))
  # A circular x keeps its names in the result, but not its class.
  d <- dwtpgn(as_circular(c(a = 1, b = 2)))
  expect_identical(names(d), c("a", "b"))
  expect_null(attr(d, "circularp"))
  expect_false(inherits(d, "circular"))
  # Missing angles stay missing through the conversion.
  expect_missing(dwtpgn(as_circular(c(NA, NaN, 30), "degrees", 1, "clock"))[1:2],
                 c(NA_real_, NaN))
})

test_that("malformed circular attributes stop with a message naming the argument", {
  expect_error(dwtpgn(as_circular(1, units = "grads")), "circular units of 'x'")
  expect_error(pwtpgn(1, from = as_circular(1, rotation = "anti")),
               "circular rotation of 'from'")
  expect_error(qwtpgn(0.5, mu = as_circular(1, zero = NA)), "circular zero of 'mu'")
  expect_error(dwtpgn(1, mu = as_circular(1, zero = "0")), "circular zero of 'mu'")
  expect_error(pwtpgn(structure(1, circularp = "radians")),
               "'circularp' attribute of 'q' must be a list")
  expect_error(dwtpgn(structure(1, class = "circular")),
               "'x' is of class circular but has no 'circularp' attribute")
  expect_error(wtpgn_loglik(as_circular("1"), 0, 1, 0.5, 2), "'x' must be numeric")
})
