# Angles may come as plain numbers, taken as radians counter-clockwise from
# 0, or as objects of class "circular" from the circular package. Those keep
# their values in their own units and orientation and describe them in the
# attribute "circularp"; it is read directly, so that the circular package is
# never needed to use this one.

# Radians in one unit of each coordinate system the circular package knows.
radians_per_unit <- c(radians = 1, degrees = pi / 180, hours = pi / 12)

# The angles of `value` in radians counter-clockwise from 0, as a plain
# double vector. Anything without the attribute is returned unchanged so
# that the usual numeric checks see it as given. The attribute's zero is
# itself an angle in radians counter-clockwise from 0, and a clockwise
# rotation reverses the sign of the stored values.
as_radians <- function(value, name, call) {
  system <- attr(value, "circularp", exact = TRUE)
  if (is.null(system)) {
    if (inherits(value, "circular")) {
      fail(call, "'", name, "' is of class circular but has no 'circularp' attribute.")
    }
    return(value)
  }
  if (!is.list(system)) {
    fail(call, "the 'circularp' attribute of '", name, "' must be a list.")
  }
  units <- system$units
  if (!(is.character(units) && length(units) == 1L &&
        units %in% names(radians_per_unit))) {
    fail(call, "the circular units of '", name,
         "' must be \"radians\", \"degrees\" or \"hours\".")
  }
  zero <- system$zero
  if (is.null(zero)) zero <- 0
  if (!(is.numeric(zero) && length(zero) == 1L && is.finite(zero))) {
    fail(call, "the circular zero of '", name, "' must be a finite number.")
  }
  rotation <- system$rotation
  if (is.null(rotation)) rotation <- "counter"
  if (!(is.character(rotation) && length(rotation) == 1L &&
        rotation %in% c("counter", "clock"))) {
    fail(call, "the circular rotation of '", name,
         "' must be \"counter\" or \"clock\".")
  }
  stored <- unclass(value)
  attributes(stored) <- NULL
  angle <- as_numeric_argument(stored, name, call)
  # zero + sign * (value * scale), skipping the steps that change nothing.
  scale <- radians_per_unit[[units]]
  if (scale != 1) angle <- angle * scale
  if (rotation == "clock") angle <- -angle
  if (zero != 0) angle <- as.double(zero) + angle
  angle
}

# The frame of angles as given: their "circularp" attribute with its zero,
# rotation and units filled in, or NULL for plain radians. Fits keep it and
# report their location and weight in it.
angle_frame <- function(value) {
  system <- attr(value, "circularp", exact = TRUE)
  if (!is.list(system)) return(NULL)
  if (is.null(system$zero)) system$zero <- 0
  if (is.null(system$rotation)) system$rotation <- "counter"
  if (is.null(system$units)) system$units <- "radians"
  system
}

# Radians per unit, the units and the rotation of a frame; plain radians
# counter-clockwise for NULL.
frame_scale <- function(frame) if (is.null(frame)) 1 else radians_per_unit[[frame$units]]
frame_units <- function(frame) if (is.null(frame)) "radians" else frame$units
frame_clockwise <- function(frame) identical(frame$rotation, "clock")

# Angles in radians counter-clockwise from 0 as values of the frame,
# reduced to one turn of its units; the inverse of as_radians.
user_angle <- function(theta, frame) {
  if (is.null(frame)) return(theta)
  v <- theta - as.double(frame$zero)
  if (frame_clockwise(frame)) v <- -v
  turn <- two_pi / frame_scale(frame)
  (v / frame_scale(frame)) %% turn
}

# Values of a frame as radians counter-clockwise from 0, as as_radians
# reads them.
frame_radians <- function(v, frame) {
  if (is.null(frame)) return(v)
  angle <- v * frame_scale(frame)
  if (frame_clockwise(frame)) angle <- -angle
  as.double(frame$zero) + angle
}

# An estimate c(mu, sigma, p, beta) of the package's frame in the frame of
# the angles: the location in its units, zero and rotation, and the weight
# of the side below the location in its rotation (a clockwise frame turns
# the sides over). The scale stays in radians, as the law's functions take
# it.
to_user_estimate <- function(est, frame) {
  if (is.null(frame)) return(est)
  est[["mu"]] <- user_angle(est[["mu"]], frame)
  if (frame_clockwise(frame)) est[["p"]] <- 1 - est[["p"]]
  est
}

# The derivatives of the frame's location and weight by the package's, for
# carrying a covariance over: 1 / units and -1 in a clockwise frame.
frame_jacobian <- function(frame, names) {
  d <- stats::setNames(rep(1, length(names)), names)
  if (is.null(frame)) return(d)
  sign <- if (frame_clockwise(frame)) -1 else 1
  if ("mu" %in% names) d[["mu"]] <- sign / frame_scale(frame)
  if ("p" %in% names) d[["p"]] <- sign
  d
}

# The frame in words under the heading of print and summary, if any.
cat_frame <- function(frame) {
  words <- describe_frame(frame)
  if (!is.null(words)) cat(strwrap(paste0("(", words, ")")), sep = "\n")
}

# The frame in words, for print and summary; NULL for plain radians.
describe_frame <- function(frame) {
  if (is.null(frame)) return(NULL)
  zero <- as.double(frame$zero)
  from <- if (zero == 0) "0" else paste(format(zero, digits = 4), "radians")
  paste0("mu in ", frame$units, ", ",
         if (frame_clockwise(frame)) "clockwise" else "counter-clockwise",
         " from the object's zero (", from, " counter-clockwise from east)",
         "; p is the weight of the side below mu in that rotation; sigma in radians")
}
