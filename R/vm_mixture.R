# The classical mixture of k von Mises laws, fitted by EM to the same
# likelihood as the other laws of a comparison: raw angles, or the
# multinomial likelihood of their bins.

# Past this the Bessel ratio A1 is 1 to rounding and a component is a
# spike; no component's weight falls below the floor, so that none drops
# out of the mixture while the others move.
vm_mixture_kappa_cap <- 1e5
vm_mixture_weight_floor <- 1e-8

# The estimate of a mixture as a named vector: weight1, mu1, kappa1,
# weight2, ... with the last weight left out, being one less the others.
vm_mixture_estimate <- function(w, mu, kappa) {
  k <- length(w)
  v <- rbind(w, mu, kappa)
  nm <- rbind(paste0("weight", seq_len(k)), paste0("mu", seq_len(k)),
              paste0("kappa", seq_len(k)))
  keep <- seq_len(3L * k) != 3L * k - 2L
  stats::setNames(as.vector(v)[keep], as.vector(nm)[keep])
}

# The parts of an estimate of vm_mixture_estimate.
vm_mixture_parts <- function(est) {
  mu <- unname(est[grep("^mu[0-9]+$", names(est))])
  kappa <- unname(est[grep("^kappa[0-9]+$", names(est))])
  w <- unname(est[grep("^weight[0-9]+$", names(est))])
  list(w = c(w, 1 - sum(w)), mu = mu, kappa = kappa)
}

# The density of a mixture at theta (radians), from its estimate.
vm_mixture_density <- function(theta, est) {
  p <- vm_mixture_parts(est)
  f <- 0
  for (j in seq_along(p$w)) f <- f + p$w[j] * vm_density(theta, p$mu[j], p$kappa[j])
  f
}

# The log of w_j f_j(x_i), one column a component, and from it the
# log-likelihood sum c_i log sum_j w_j f_j(x_i) and the posterior
# probabilities of the components; the largest term is taken out before
# the exponential, so that far angles of a peaked component do not
# underflow to a log of 0.
vm_mixture_terms <- function(x, cnt, w, mu, kappa) {
  L <- vapply(seq_along(w), function(j) {
    log(w[j]) + kappa[j] * (cos(x - mu[j]) - 1) -
      log(two_pi * besselI(kappa[j], 0, expon.scaled = TRUE))
  }, numeric(length(x)))
  L <- matrix(L, nrow = length(x))
  m <- L[, 1L]
  for (j in seq_len(ncol(L))[-1L]) m <- pmax(m, L[, j])
  e <- exp(L - m)
  s <- rowSums(e)
  list(loglik = sum(cnt * (m + log(s))), post = e / s)
}

# EM from a start, for angles x with counts cnt (1 each for raw angles):
# the E-step's posterior probabilities, then the weights, the mean
# directions and the concentrations that solve A1(kappa) = Rbar of each
# component, until the log-likelihood changes by less than 1e-12 of itself.
vm_mixture_em <- function(x, cnt, start, maxit) {
  w <- start$w
  mu <- start$mu
  kappa <- start$kappa
  N <- sum(cnt)
  t <- vm_mixture_terms(x, cnt, w, mu, kappa)
  for (it in seq_len(maxit)) {
    r <- t$post * cnt
    nj <- colSums(r)
    C <- colSums(r * cos(x))
    S <- colSums(r * sin(x))
    w <- pmax(nj / N, vm_mixture_weight_floor)
    w <- w / sum(w)
    # A component that holds no angle keeps its place and spread.
    held <- nj > 0
    mu[held] <- atan2(S[held], C[held])
    kappa[held] <- vapply(sqrt(C[held]^2 + S[held]^2) / nj[held], a1_inverse, 0,
                          cap = vm_mixture_kappa_cap)
    old <- t$loglik
    t <- vm_mixture_terms(x, cnt, w, mu, kappa)
    if (abs(t$loglik - old) < 1e-12 * abs(old)) break
  }
  list(w = w, mu = mu %% two_pi, kappa = kappa, loglik = t$loglik)
}

# Circular k-means (distance 1 - cos) from the given centres, to a start
# for EM: each cluster's share of the counts, its mean direction and the
# concentration of its mean resultant length.
vm_mixture_kmeans <- function(x, cnt, centres, maxit = 100L) {
  k <- length(centres)
  cluster <- 0L
  for (it in seq_len(maxit)) {
    new <- max.col(cos(outer(x, centres, `-`)), ties.method = "first")
    if (identical(new, cluster)) break
    cluster <- new
    for (j in seq_len(k)) {
      in_j <- cluster == j
      if (any(in_j)) centres[j] <- atan2(sum(cnt[in_j] * sin(x[in_j])),
                                         sum(cnt[in_j] * cos(x[in_j])))
    }
  }
  w <- kappa <- numeric(k)
  for (j in seq_len(k)) {
    in_j <- cluster == j
    nj <- sum(cnt[in_j])
    w[j] <- max(nj / sum(cnt), vm_mixture_weight_floor)
    rbar <- if (nj > 0) sqrt(sum(cnt[in_j] * cos(x[in_j]))^2 +
                               sum(cnt[in_j] * sin(x[in_j]))^2) / nj else 0
    # A cluster of one distinct angle would start at the cap, where EM
    # cannot move it: it starts at a concentration EM can leave.
    kappa[j] <- min(a1_inverse(rbar, vm_mixture_kappa_cap), 1e3)
  }
  list(w = w / sum(w), mu = centres, kappa = kappa)
}

# The centres of k-means++: the first angle drawn by its count, each next
# by its count times its squared distance from the nearest centre so far.
# The draws come from a golden-ratio (Weyl) sequence, not from R's random
# numbers, so that the fit is the same every time and the caller's random
# state is left alone.
vm_mixture_plusplus <- function(x, cnt, k, start) {
  u <- ((start + seq_len(k)) * 0.6180339887498949) %% 1
  pick <- function(p, v) min(which(cumsum(p) >= v * sum(p)), length(p))
  centres <- x[pick(cnt, u[1L])]
  for (j in seq_len(k - 1L)) {
    d <- apply(1 - cos(outer(x, centres, `-`)), 1L, min)
    p <- cnt * d^2
    centres <- c(centres, if (sum(p) > 0) x[pick(p, u[j + 1L])] else x[pick(cnt, u[j + 1L])])
  }
  centres
}

# k centres at the quantiles of the angles read from the middle of their
# widest gap, where a turn of them is best cut open.
vm_mixture_quantile_centres <- function(x, cnt, k) {
  o <- order(x)
  xs <- x[o]
  gaps <- diff(c(xs, xs[1L] + two_pi))
  cut <- which.max(gaps)
  turn <- c(seq_along(xs)[-seq_len(cut)], seq_len(cut))
  v <- cumsum(cnt[o][turn])
  xs[turn][vapply((seq_len(k) - 0.5) / k, function(q) min(which(v >= q * v[length(v)])), 1L)]
}

# The parameters of a mixture as a free vector for optim: the locations,
# the logs of the concentrations and the logits of weights 2..k against
# weight 1.
vm_mixture_pack <- function(w, mu, kappa) c(mu, log(kappa), log(w[-1L] / w[1L]))
vm_mixture_unpack <- function(par, k) {
  a <- c(0, par[2L * k + seq_len(k - 1L)])
  e <- exp(a - max(a))
  list(w = e / sum(e), mu = par[seq_len(k)],
       kappa = pmin(exp(par[k + seq_len(k)]), vm_mixture_kappa_cap))
}

# The full likelihood polished by optim from the EM estimate: for raw
# angles BFGS with the gradient (posterior-weighted sums of the
# components' scores); for bins Nelder-Mead then BFGS on the multinomial
# likelihood of bin probabilities by Gauss-Legendre. The polish is kept
# only where it raises the log-likelihood.
vm_mixture_polish <- function(x, cnt, bins, fit) {
  k <- length(fit$w)
  start <- vm_mixture_pack(fit$w, fit$mu, pmax(fit$kappa, 1e-8))
  if (is.null(bins)) {
    nll <- function(par) {
      p <- vm_mixture_unpack(par, k)
      -vm_mixture_terms(x, cnt, p$w, p$mu, p$kappa)$loglik
    }
    grad <- function(par) {
      p <- vm_mixture_unpack(par, k)
      r <- vm_mixture_terms(x, cnt, p$w, p$mu, p$kappa)$post * cnt
      d <- outer(x, p$mu, `-`)
      A1 <- vapply(p$kappa, a1_ratio, 0)
      g_mu <- p$kappa * colSums(r * sin(d))
      g_kappa <- p$kappa * (colSums(r * cos(d)) - colSums(r) * A1)
      # At the cap the concentration no longer moves with its log.
      g_kappa[exp(par[k + seq_len(k)]) > vm_mixture_kappa_cap] <- 0
      g_w <- (colSums(r) - sum(cnt) * p$w)[-1L]
      -c(g_mu, g_kappa, g_w)
    }
    o <- list(stats::optim(start, nll, grad, method = "BFGS",
                           control = list(reltol = 1e-15, maxit = 1000)))
  } else {
    nll <- function(par) {
      p <- vm_mixture_unpack(par, k)
      P <- 0
      for (j in seq_len(k)) {
        P <- P + p$w[j] * bin_probabilities(vm_density, bins$lo, bins$w, p$mu[j], p$kappa[j])
      }
      if (!all(is.finite(P) & P > 0)) return(1e10)
      -sum(bins$counts * log(P))
    }
    # The EM estimate of the bin centres is near, not at, the maximum of
    # the bins' likelihood: its log-likelihood is the reference to beat.
    fit$loglik <- -nll(start)
    nm <- stats::optim(start, nll, control = list(reltol = 1e-13, maxit = 5000))
    nm <- stats::optim(nm$par, nll, control = list(reltol = 1e-13, maxit = 5000))
    o <- list(nm, stats::optim(nm$par, nll, method = "BFGS",
                               control = list(reltol = 1e-15, maxit = 1000)))
  }
  best <- o[[which.min(vapply(o, `[[`, 0, "value"))]]
  if (-best$value <= fit$loglik) return(fit)
  p <- vm_mixture_unpack(best$par, k)
  list(w = p$w, mu = p$mu %% two_pi, kappa = p$kappa, loglik = -best$value)
}

# The maximum likelihood of a mixture of k von Mises laws, for raw angles
# x (radians) or for the bins of bin_table(): EM from several starts
# (circular k-means from k-means++ centres and from the angles' quantiles,
# and from seed_angles as locations when given), the best of them polished
# by optim on the full likelihood. Bins are fitted by EM on their centres
# weighted by their counts, then polished on the multinomial likelihood.
# The components are in increasing location on [0, 2 pi).
fit_von_mises_mixture <- function(x, k, bins = NULL, seed_angles = NULL) {
  if (is.null(bins)) {
    pts <- as.double(x) %% two_pi
    cnt <- rep(1, length(pts))
  } else {
    pts <- (bins$lo + bins$w / 2) %% two_pi
    cnt <- as.double(bins$counts)
  }
  centres <- c(list(vm_mixture_quantile_centres(pts, cnt, k)),
               lapply(seq_len(10L) - 1L, function(s) vm_mixture_plusplus(pts, cnt, k, s * k)))
  if (!is.null(seed_angles)) centres <- c(centres, list(as.double(seed_angles) %% two_pi))
  # EM creeps where components overlap: each start is taken a short way,
  # and the best of them on to convergence.
  fits <- lapply(centres, function(c0) {
    vm_mixture_em(pts, cnt, vm_mixture_kmeans(pts, cnt, c0), maxit = 200L)
  })
  fit <- vm_mixture_em(pts, cnt, fits[[which.max(vapply(fits, `[[`, 0, "loglik"))]],
                       maxit = 10000L)
  fit <- vm_mixture_polish(pts, cnt, bins, fit)
  o <- order(fit$mu)
  est <- vm_mixture_estimate(fit$w[o], fit$mu[o], fit$kappa[o])
  list(estimate = est, loglik = fit$loglik,
       density = function(theta) vm_mixture_density(theta, est))
}
