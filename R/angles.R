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
