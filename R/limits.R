# The bounds that the native fits and the grouped likelihood keep to, and
# the counting of angles in bins, as the native library has them: the
# checks of the arguments, the fields of a fit and the plots read them from
# here, so that they cannot disagree with what the native code does.
#
# The bounds are read from the library on each use rather than copied into
# the namespace when it loads: a read costs one small vector, and the code
# of R/ is also evaluated where the library is not loaded (roxygen2 sources
# it), where a read at the top level would fail.

# The bounds as a named vector: shape_max_raw, shape_max_grouped,
# rate_bound_floor, rate_bound_grouped, max_bins and one_sided_gap.
native_limits <- function() .Call(C_drel_limits)

# The largest shape that a fit searches, for raw and for grouped angles.
shape_max <- function(grouped) {
  native_limits()[[if (grouped) "shape_max_grouped" else "shape_max_raw"]]
}

# Bins never exceed this many: the native routines answer NaN beyond it.
max_bins <- function() native_limits()[["max_bins"]]

# Log-rates further apart than this, log(1e12), make a one-sided law: the
# side of the larger rate holds less than about 1e-12 of the mass, and the
# density jumps at the location.
one_sided_gap <- function() native_limits()[["one_sided_gap"]]

# The bound on |W| and |I| of the search with the checked settings s and a
# held shape (or NULL), as the native fit forms it: steep enough for a
# spike at the smallest shape in play, at least 30; 60 for grouped angles.
rate_bound <- function(s, beta = NULL) {
  .Call(C_drel_rate_bound, as.integer(s$grouped), as.double(s$shape_min),
        if (is.null(beta)) 0 else as.double(beta))
}

# The counts of the angles x (radians) in the trunc(2 pi / w + 0.5) bins
# of width w, bin k centred at origin + k w, as the grouped likelihood and
# the fits count them: each angle reduced to [0, 2 pi) first, its index
# floor((x - origin) / w + 0.5) taken modulo the number of bins; angles
# that are NA, NaN or infinite fall in no bin. The width and the origin are
# checked by the caller.
bin_counts <- function(x, w, origin) {
  .Call(C_drel_bin_counts, as.double(x), as.double(w), as.double(origin))
}
