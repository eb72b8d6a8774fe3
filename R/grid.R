# Angles recorded on a grid. Real angles are read to whole degrees, to 5 or
# 10 degrees, or to the minute of a day, and a sample of such values has
# ties that no continuous law produces: the raw likelihood then rewards a
# law that piles its mass on one recorded value, while each recorded value
# stands for the interval of angles that round to it. A fit that finds the
# grid fits the counts of those intervals instead.

# The finest grid looked for: 36000 steps, a hundredth of a degree.
max_grid_steps <- 36000L

# An angle lies on a grid when it is within this many radians of a grid
# point: far above the rounding of a recorded value converted to radians
# (some 1e-15), far below the finest step (1.7e-4).
grid_tolerance <- 1e-9

# A grid is only believed with this many distinct values: fewer can fall on
# a coarser grid than the one they were read on by chance.
grid_min_distinct <- 5L

# The coarsest grid of m equal steps around the circle, with some origin,
# on which every angle of x (radians) lies: list(steps, step, origin), with
# the origin a grid point in [-step / 2, step / 2), or NULL when x has no
# ties, too few distinct values, or no such grid up to max_grid_steps.
recording_grid <- function(x) {
  u <- unique(x %% two_pi)
  if (length(u) == length(x) || length(u) < grid_min_distinct) return(NULL)
  # Every difference from the first value must be a whole number of steps.
  # The first few differences leave few candidates m, each of which is
  # then tried on all of them, the coarsest first.
  turns <- (u[-1L] - u[1L]) / two_pi
  on_grid <- function(m, d) abs(d * m - round(d * m)) <= grid_tolerance * m / two_pi
  m <- seq_len(max_grid_steps)
  for (d in turns[seq_len(min(length(turns), 8L))]) {
    m <- m[on_grid(m, d)]
    if (!length(m)) return(NULL)
  }
  hit <- Position(function(k) all(on_grid(k, turns)), m)
  if (is.na(hit)) return(NULL)
  m <- m[hit]
  steps <- m[1L]
  step <- two_pi / steps
  origin <- u[1L] - step * round(u[1L] / step)
  if (abs(origin) <= grid_tolerance) origin <- 0
  list(steps = steps, step = step, origin = origin)
}

# The step of a grid in words, in the units the angles came in: degrees
# for radians and degrees, minutes or hours for hours.
describe_step <- function(grid, frame = NULL) {
  units <- frame_units(frame)
  number <- function(v) format(signif(v, 6), scientific = FALSE, trim = TRUE)
  if (units == "hours") {
    minutes <- 1440 / grid$steps
    if (minutes < 60) {
      return(paste(number(minutes), if (minutes == 1) "minute" else "minutes"))
    }
    hours <- minutes / 60
    return(paste(number(hours), if (hours == 1) "hour" else "hours"))
  }
  degrees <- 360 / grid$steps
  paste(number(degrees), if (degrees == 1) "degree" else "degrees")
}

# How a sample is to be fitted, from the caller's bin_width and bin_origin:
# "auto" groups angles recorded on a grid at its step (bins centred on the
# grid) and leaves other samples raw; "raw" or NULL fits the raw angles; a
# number is a bin width of the caller's, with bin_origin (0 when NULL).
# Returns the bin width and origin for fit_settings (NULL width: raw), the
# grid that the angles lie on (NULL if none), and which way was taken.
grouping_of <- function(x, bin_width, bin_origin, call) {
  # Anything but the two words and NULL is a bin width, checked as one.
  grid <- recording_grid(x)
  if (identical(bin_width, "auto")) {
    if (!is.null(bin_origin)) {
      fail(call, "'bin_origin' is only used with a numeric 'bin_width': \"auto\" centres ",
           "the bins on the grid the angles were recorded on.")
    }
    if (is.null(grid)) return(list(bin_width = NULL, bin_origin = 0, grid = NULL, way = "raw"))
    return(list(bin_width = grid$step, bin_origin = grid$origin, grid = grid, way = "recorded"))
  }
  if (is.null(bin_width) || identical(bin_width, "raw")) {
    return(list(bin_width = NULL, bin_origin = 0, grid = grid, way = "raw"))
  }
  list(bin_width = bin_width, bin_origin = if (is.null(bin_origin)) 0 else bin_origin,
       grid = grid, way = "bins")
}

# Whether a fit's bins are the cells of the grid its angles were recorded
# on, so that new samples from it are to be recorded on that grid too.
bins_on_grid <- function(fit) {
  g <- fit$grid
  if (is.null(g) || is.null(fit$bin_width)) return(FALSE)
  same_width <- abs(fit$bin_width - g$step) <= grid_tolerance
  offset <- (fit$bin_origin - g$origin) / g$step
  same_width && abs(offset - round(offset)) * g$step <= grid_tolerance
}

# Angles rounded to the nearest point of a grid, reduced to [0, 2 pi).
round_to_grid <- function(x, grid) {
  (grid$origin + grid$step * round((x - grid$origin) / grid$step)) %% two_pi
}
