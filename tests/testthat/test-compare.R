# The comparison with the classical laws: the von Mises and wrapped Cauchy
# maxima against the circular package's and against optim, the wrapped
# normal row the held-shape symmetric fit, and grouped angles alike.

test_that("the classical laws are fitted by maximum likelihood", {
  set.seed(31)
  x <- rwtpgn(120, mu = 2, sigma = 0.5, p = 0.35, beta = 1.3)
  cmp <- wtpgn_compare(x, models = c("wrapped normal", "von Mises", "wrapped Cauchy"),
                       threads = 1)
  expect_s3_class(cmp, "wtpgn_compare")
  fits <- attr(cmp, "fits")
  wn <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
  expect_equal(cmp$loglik[cmp$model == "wrapped normal"], wn$loglik)
  # References by optim from other starts.
  vm_nll <- function(par) -sum(dvm_plain(x, par[1], exp(par[2])))
  dvm_plain <- function(x, mu, k) k * cos(x - mu) - log(2 * pi * besselI(k, 0))
  ref <- optim(c(1.5, 0), vm_nll, control = list(reltol = 1e-14))
  expect_equal(fits[["von Mises"]]$loglik, -ref$value, tolerance = 1e-8)
  wc_nll <- function(par) {
    r <- plogis(par[2])
    -sum(log((1 - r^2) / (2 * pi * (1 + r^2 - 2 * r * cos(x - par[1])))))
  }
  ref <- optim(c(2.5, 0), wc_nll, control = list(reltol = 1e-14))
  expect_equal(fits[["wrapped Cauchy"]]$loglik, -ref$value, tolerance = 1e-8)
  expect_equal(cmp$AIC, 2 * cmp$df - 2 * cmp$loglik)
  expect_equal(min(cmp$dAIC), 0)
  expect_output(print(cmp), "by AIC")
  expect_identical(tidy(cmp)$AIC, sort(cmp$AIC))
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(cmp), cmp)
  expect_identical(plot(cmp, type = "circle"), cmp)
  skip_if_not_installed("circular")
  cx <- circular::circular(x)
  vm <- circular::mle.vonmises(cx)
  # circular inverts A1 by an approximation, good to about 1%.
  expect_equal(fits[["von Mises"]]$estimate[["kappa"]], vm$kappa, tolerance = 0.01)
  expect_equal(fits[["von Mises"]]$estimate[["mu"]], as.numeric(vm$mu) %% (2 * pi),
               tolerance = 1e-10)
  wc <- suppressWarnings(circular::mle.wrappedcauchy(cx, tol = 1e-12))
  expect_equal(fits[["wrapped Cauchy"]]$estimate[["rho"]], as.numeric(wc$rho), tolerance = 1e-5)
})

test_that("recorded angles are compared with the grouped likelihood of every law", {
  set.seed(32)
  x <- round(rwtpgn(150, mu = 1, sigma = 0.5, p = 0.5, beta = 2) / (pi / 18)) * pi / 18
  cmp <- wtpgn_compare(x, models = c("wrapped normal", "von Mises"), threads = 1)
  expect_true(attr(cmp, "grouped"))
  wn <- attr(cmp, "fits")[["wrapped normal"]]
  expect_equal(wn$bin_width, pi / 18)
  # The von Mises law of nearly the same spread has nearly the same grouped
  # log-likelihood: both are of the same counts.
  expect_lt(abs(diff(cmp$loglik)), 5)
  expect_error(wtpgn_compare(x, models = "Kent"), "'models' must name laws")
})

# What a plot draws: the arguments of every call of graphics::lines,
# graphics::rect, graphics::polygon and graphics::legend while expr runs,
# on a null device, and the user coordinates of the plot region after it.
drawn_by <- function(expr) {
  rec <- new.env()
  rec$calls <- list()
  keep <- function(what, args) rec$calls[[length(rec$calls) + 1L]] <- c(what = what, args)
  graphics <- asNamespace("graphics")
  tracers <- list(lines = quote(list(x, ...)), rect = quote(list(ytop = ytop)),
                  polygon = quote(list(x = x, y = y)),
                  # legend("topright", labels) gives the labels as y.
                  legend = quote(list(legend = if (missing(legend)) y else legend,
                                      corner = x, col = col, lty = lty, plot = plot)))
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  for (f in names(tracers)) {
    suppressMessages(trace(f, tracer = bquote(.(keep)(.(f), .(tracers[[f]]))),
                           where = graphics, print = FALSE))
  }
  on.exit(for (f in names(tracers)) suppressMessages(untrace(f, where = graphics)),
          add = TRUE)
  force(expr)
  list(calls = rec$calls, usr = graphics::par("usr"))
}

# The fitted curves among the lines drawn (the rings of a rose diagram have
# 361 points and the fit's own curve under a comparison is not drawn), with
# the legend.
drawn_curves <- function(d) {
  lines <- Filter(function(a) a$what == "lines" && length(a[[2L]]) == 1441L &&
                    !is.na(a$col), d$calls)
  legend <- Filter(function(a) a$what == "legend" && isTRUE(a$plot), d$calls)
  list(curves = lapply(lines, function(a) list(x = a[[2L]], y = a[[3L]], col = a$col,
                                                lty = a$lty)),
       legend = if (length(legend)) legend[[1L]])
}

# Densities of the classical laws in closed form.
vm_pdf <- function(t, mu, kappa) exp(kappa * cos(t - mu)) / (2 * pi * besselI(kappa, 0))
wc_pdf <- function(t, mu, rho) (1 - rho^2) / (2 * pi * (1 + rho^2 - 2 * rho * cos(t - mu)))

# A peaked sample whose wrapped Cauchy fit rises above the histogram and
# above the wrapped normal fit; the first law is not one of this package's.
set.seed(5)
peaked <- rwtpgn(150, mu = 1, sigma = 0.1, p = 0.5, beta = 0.7)
peaked_models <- c("von Mises", "wrapped normal", "wrapped Cauchy", "uniform")

test_that("every law is drawn in its own colour and line type, as the legend gives it", {
  cmp <- wtpgn_compare(peaked, models = peaked_models, threads = 1)
  est <- lapply(attr(cmp, "fits"), `[[`, "estimate")
  law <- list(
    "von Mises" = function(t) vm_pdf(t, est$`von Mises`[["mu"]], est$`von Mises`[["kappa"]]),
    "wrapped normal" = function(t) dwtpgn(t, est$`wrapped normal`[["mu"]],
                                          est$`wrapped normal`[["sigma"]], 0.5, 2),
    "wrapped Cauchy" = function(t) wc_pdf(t, est$`wrapped Cauchy`[["mu"]],
                                          est$`wrapped Cauchy`[["rho"]]),
    "uniform" = function(t) rep(1 / (2 * pi), length(t)))
  for (type in c("histogram", "circle")) {
    d <- drawn_curves(drawn_by(plot(cmp, type = type)))
    expect_identical(d$legend$legend, peaked_models)
    style <- paste(d$legend$col, d$legend$lty)
    expect_false(anyDuplicated(d$legend$col) > 0)
    expect_false(anyDuplicated(d$legend$lty) > 0)
    # One curve per law, in the colour and line type of its legend entry,
    # and it is the density of that law.
    drawn <- vapply(d$curves, function(cv) paste(cv$col, cv$lty), "")
    expect_setequal(drawn, style)
    expect_length(drawn, length(style))
    for (i in seq_along(peaked_models)) {
      cv <- d$curves[[match(style[i], drawn)]]
      t <- if (type == "histogram") cv$x else atan2(cv$y, cv$x)
      f <- if (type == "histogram") cv$y else cv$x^2 + cv$y^2
      expect_equal(f, law[[peaked_models[i]]](t), tolerance = 1e-7,
                   label = paste(type, peaked_models[i]))
    }
  }
  # The colours of all the laws lie far apart (CIE76 distance in Lab; the
  # distance of orange #d95f02 from brown #a6761d is 35).
  cols <- pelorn:::compare_styles$col
  lab <- grDevices::convertColor(t(grDevices::col2rgb(cols)) / 255, from = "sRGB", to = "Lab")
  expect_gt(min(dist(lab)), 45)
  expect_false(anyDuplicated(pelorn:::compare_styles$lty) > 0)
  expect_setequal(pelorn:::compare_styles$model, eval(formals(wtpgn_compare)$models))
})

test_that("the picture holds every curve and the histogram", {
  cmp <- wtpgn_compare(peaked, models = peaked_models, threads = 1)
  d <- drawn_by(plot(cmp))
  curves <- drawn_curves(d)$curves
  bars <- unlist(lapply(Filter(function(a) a$what == "rect", d$calls), `[[`, "ytop"))
  top <- max(bars, unlist(lapply(curves, `[[`, "y")))
  # The wrapped Cauchy peak is the highest thing drawn, above the bars.
  expect_gt(top, max(bars) * 1.05)
  expect_equal(d$usr[4L], top * 1.04)
  d <- drawn_by(plot(cmp, type = "circle", breaks = 36))
  curves <- drawn_curves(d)$curves
  sectors <- Filter(function(a) a$what == "polygon", d$calls)
  reach <- sqrt(max(unlist(lapply(c(curves, sectors), function(a) a$x^2 + a$y^2))))
  expect_lte(reach, min(abs(d$usr)))
  # The legend keeps clear of a peak at the right.
  mirrored <- wtpgn_compare(2 * pi - peaked, models = peaked_models, threads = 1)
  expect_identical(drawn_curves(drawn_by(plot(mirrored)))$legend$corner, "topleft")
  expect_identical(drawn_curves(drawn_by(plot(cmp)))$legend$corner, "topright")
  expect_identical(drawn_curves(drawn_by(plot(cmp, legend = "left")))$legend$corner, "left")
  expect_null(drawn_curves(drawn_by(plot(cmp, type = "circle", legend = FALSE)))$legend)
  expect_error(plot(cmp, legend = "outside"), "'legend' must be FALSE or one of",
               class = "pelorn_argument_error")
  # A fit's own plot takes the range of densities to show, and by default
  # shows its bars and curve whole.
  fit <- attr(cmp, "fits")[["wrapped normal"]]
  d <- drawn_by(plot(fit, ylim = c(0, 3)))
  expect_equal(d$usr[3:4], c(0, 3) + c(-1, 1) * 0.12)
  d <- drawn_by(plot(fit, type = "circle", ylim = c(0, 3)))
  expect_gte(min(abs(d$usr)), sqrt(3) * 1.15)
  d <- drawn_by(plot(fit))
  bars <- unlist(lapply(Filter(function(a) a$what == "rect", d$calls), `[[`, "ytop"))
  own <- Filter(function(a) a$what == "lines", d$calls)[[1L]]
  expect_equal(d$usr[4L], max(bars, own[[3L]]) * 1.04)
  for (bad in list(3, c(1, 0), c(0, NA), "big")) {
    expect_error(plot(fit, ylim = bad), "'ylim' must be", class = "pelorn_argument_error")
  }
})

test_that("every row is in the frame of circular angles, and so is the plot", {
  skip_if_not_installed("circular")
  set.seed(33)
  deg <- (90 - rwtpgn(80, mu = 1, sigma = 0.4, p = 0.5, beta = 1.5) * 180 / pi) %% 360
  compass <- circular::circular(deg, units = "degrees", template = "geographics")
  # Compass degrees (clockwise from north) and the clock hours of
  # fisherB1c (clockwise from noon at the top), each value converted to
  # radians counter-clockwise from east by hand.
  cases <- list(
    list(x = compass, k = pi / 180, turn = 360,
         to_frame = function(r) ((pi / 2 - r) * 180 / pi) %% 360),
    list(x = circular::fisherB1c, k = pi / 12, turn = 24,
         to_frame = function(r) ((pi / 2 - r) * 12 / pi) %% 24))
  models <- c("wrapped normal", "von Mises", "wrapped Cauchy", "uniform")
  for (case in cases) {
    radians <- as.numeric(circular::conversion.circular(case$x, units = "radians", zero = 0,
                                                        rotation = "counter"))
    cmp <- wtpgn_compare(case$x, models = models, threads = 1)
    plain <- wtpgn_compare(radians, models = models, threads = 1)
    expect_equal(cmp$loglik, plain$loglik, tolerance = 1e-9)
    fits <- attr(cmp, "fits")
    plain_fits <- attr(plain, "fits")
    for (m in c("wrapped normal", "von Mises", "wrapped Cauchy")) {
      mu <- fits[[m]]$estimate[["mu"]]
      expect_equal(mu, case$to_frame(plain_fits[[m]]$estimate[["mu"]]), tolerance = 1e-7,
                   label = m)
      expect_match(cmp$estimate[cmp$model == m],
                   paste0("^mu = ", as.character(signif(mu, 4)), ", "))
      expect_equal(fits[[m]]$estimate[-1L], plain_fits[[m]]$estimate[-1L],
                   tolerance = 1e-7)
    }
    # The curves of the histogram are densities per unit of the frame at
    # the frame's values.
    d <- drawn_curves(drawn_by(plot(cmp)))
    vm <- plain_fits[["von Mises"]]$estimate
    cv <- d$curves[[match("von Mises", d$legend$legend)]]
    expect_equal(diff(range(cv$x)), case$turn)
    expect_equal(cv$y, vm_pdf(pi / 2 - cv$x * case$k, vm[["mu"]], vm[["kappa"]]) * case$k,
                 tolerance = 1e-7)
    expect_equal(d$curves[[match("uniform", d$legend$legend)]]$y,
                 rep(case$k / (2 * pi), 1441L))
  }
  # The raw compass angles against the circular package's own estimate in
  # the object's frame.
  cmp <- wtpgn_compare(compass, models = "von Mises", threads = 1)
  vm <- circular::mle.vonmises(compass)
  expect_equal(attr(cmp, "fits")[["von Mises"]]$estimate[["mu"]],
               as.numeric(vm$mu) %% 360, tolerance = 1e-8)
})

test_that("a part of the table is a data frame, and estimates print as R prints numbers", {
  set.seed(34)
  x <- rwtpgn(90, mu = 3.2, sigma = 0.4, p = 0.5, beta = 2)
  cmp <- wtpgn_compare(x, models = c("wrapped normal", "von Mises", "wrapped Cauchy"),
                       threads = 1)
  for (part in list(cmp[, c("model", "AIC")], cmp[, c("model", "estimate")], cmp["AIC"])) {
    expect_identical(class(part), "data.frame")
    expect_output(print(part), "AIC|estimate")
    expect_false(any(grepl("Laws fitted", capture.output(print(part)))))
  }
  # Rows with every column stay a comparison, with the fits of their laws.
  two <- cmp[cmp$model != "wrapped Cauchy", ]
  expect_s3_class(two, "wtpgn_compare")
  expect_identical(names(attr(two, "fits")), c("wrapped normal", "von Mises"))
  expect_output(print(two), "Laws fitted to 90 angles, by AIC")
  expect_identical(head(cmp, 1L)$model, "wrapped normal")
  expect_identical(cmp[["AIC"]], cmp$AIC)
  expect_identical(cmp[2L, "AIC"], cmp$AIC[2L])
  # Each number on its own, to 4 significant digits, without padding.
  fits <- attr(cmp, "fits")
  for (m in cmp$model) {
    # The wrapped normal law holds the weight and the shape.
    est <- fits[[m]]$estimate[c(1L, 2L)]
    expect_identical(cmp$estimate[cmp$model == m],
                     paste(names(est), "=", as.character(signif(est, 4)), collapse = ", "))
  }
  expect_false(any(grepl("=  |\\.[0-9]*0(,|$)", cmp$estimate)))
})

test_that("the uniform law is a law of the comparison", {
  set.seed(35)
  x <- rwtpgn(70, mu = 2, sigma = 1.5, p = 0.5, beta = 2)
  recorded <- round(x / (pi / 18)) * pi / 18
  n <- length(x)
  cases <- list(list(x = x, bin_width = "auto", loglik = -n * log(2 * pi)),
                list(x = recorded, bin_width = "auto", loglik = -n * log(36)),
                list(x = x, bin_width = pi / 8, loglik = -n * log(16)))
  for (case in cases) {
    cmp <- wtpgn_compare(case$x, models = c("uniform", "von Mises"),
                         bin_width = case$bin_width, threads = 1)
    u <- cmp[cmp$model == "uniform", ]
    expect_equal(u$loglik, case$loglik)
    expect_identical(u$df, 0L)
    expect_equal(c(u$AIC, u$BIC), rep(-2 * case$loglik, 2))
    expect_identical(u$estimate, "(none)")
    # The von Mises law nests the uniform law at kappa = 0.
    expect_gte(cmp$loglik[cmp$model == "von Mises"], u$loglik)
  }
  expect_identical(eval(formals(wtpgn_compare)$models)[1L], "uniform")
})

test_that("the help page shows the laws and the shape bound as values", {
  f <- formals(wtpgn_compare)
  expect_true(is.call(f$models))
  expect_identical(eval(f$models), c("uniform", "wtpgn", "symmetric", "wrapped normal",
                                     "wrapped Laplace", "von Mises", "wrapped Cauchy"))
  # Every function that fits writes the same default.
  for (fun in list(wtpgn_compare, wtpgn_fit, wtpgn_profile, wtpgn_fit_batch)) {
    expect_identical(formals(fun)$shape_min, pelorn:::default_shape_min)
  }
  expect_error(wtpgn_compare(1:5, models = c("uniform", "Kent")),
               "\"uniform\", \"wtpgn\", .*\"wrapped Cauchy\"", class = "pelorn_argument_error")
})
