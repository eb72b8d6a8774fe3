# Direct calls of the registered routines, for tests of the native layer.
call_routine <- function(name, ...) .C(name, ..., NAOK = TRUE, PACKAGE = "pelorn")

line_pdist <- function(x, mu, sigma, beta, right, left) {
  call_routine("drel_pdist", as.double(x), length(x), mu, sigma, beta, right, left,
               out = double(length(x)))$out
}
