library(testthat)
library(pelorn)

test_check("pelorn")
