# The report of a fuzz run: calls and findings per routine or function,
# then the findings grouped by kind, each group with a call that
# reproduces its first finding.

# The shortest decimal form of a double that reads back as the same
# double, with the sign of zero kept.
shortest_decimal <- function(x) {
  if (is.nan(x)) return("NaN")
  if (is.na(x)) return("NA")
  if (x == 0) return(if (1 / x < 0) "-0" else "0")
  if (is.infinite(x)) return(if (x > 0) "Inf" else "-Inf")
  fixed <- as.character(x)  # 15 digits, without an exponent where none is needed
  for (d in 1:17) {
    s <- sprintf(paste0("%.", d, "g"), x)
    if (as.numeric(s) == x) break
  }
  if (as.numeric(fixed) == x && nchar(fixed) <= nchar(s)) fixed else s
}

double_literal <- function(v) {
  if (!length(v)) return("numeric(0)")
  parts <- vapply(v, shortest_decimal, "")
  # A vector of NA alone would read back as logical.
  if (all(is.na(v) & !is.nan(v))) parts[] <- "NA_real_"
  if (length(parts) == 1L) parts else paste0("c(", paste(parts, collapse = ", "), ")")
}

# Every plain double vector in a call written exactly, by putting its text
# in place as a symbol that deparse() prints as it stands.
exact_doubles <- function(e) {
  if (is.call(e)) {
    for (i in seq_along(e)[-1L]) {
      if (!is.null(e[[i]])) e[[i]] <- exact_doubles(e[[i]])
    }
    return(e)
  }
  if (is.double(e) && is.null(attributes(e))) return(as.name(double_literal(e)))
  e
}

format_call <- function(rec) {
  text <- paste(deparse(exact_doubles(rec$call), backtick = FALSE, width.cutoff = 500L,
                        control = c("keepNA", "keepInteger", "niceNames", "showAttributes")),
                collapse = " ")
  text <- gsub("unwritten(", "double(", text, fixed = TRUE)
  random <- rec$target %in% c("rwtpgn", "rtpgn", "wtpgn_fit", "wtpgn_profile", "wtpgn_fit_batch",
                              "drel_fit", "drel_profile", "drel_fit_batch")
  if (random) text <- paste0("set.seed(", rec$seed, "); ", text)
  text
}

report <- function(records, result, seconds, show = 30, out_file = "") {
  f <- result$findings
  target <- vapply(records, `[[`, "", "target")
  variant <- vapply(records, `[[`, "", "variant")
  f$target <- target[f$index]
  f$variant <- variant[f$index]
  f <- f[order(f$index), , drop = FALSE]

  names <- sort(unique(target))
  calls_with <- function(kinds = NULL) {
    rows <- if (is.null(kinds)) f else f[f$kind %in% kinds, , drop = FALSE]
    vapply(names, function(n) length(unique(rows$index[rows$target == n])), 0L)
  }
  tab <- data.frame(
    calls = as.vector(table(factor(target, levels = names))),
    with_findings = calls_with(),
    crashes = calls_with("crash"),
    over_time = calls_with("time limit"),
    # Raw calls with arguments no R function passes: crash checks only.
    outside = as.vector(table(factor(target[!vapply(records, function(r) isTRUE(r$contract), NA)],
                                     levels = names))),
    seconds = vapply(names, function(n) sum(result$elapsed[target == n], na.rm = TRUE), 0),
    row.names = names)
  tab <- rbind(tab, total = colSums(tab))
  tab$seconds <- round(tab$seconds, 1)
  cat("\nCalls and findings per routine and function\n")
  print(tab)
  cat(sprintf("\n%d calls in %.0f s (wall clock); %d findings in %d calls\n",
              length(records), seconds, nrow(f), length(unique(f$index))))
  if (isTRUE(result$stopped > 0L)) {
    cat(sprintf("%d raw calls outside what the R functions pass were stopped at their limit\n",
                result$stopped))
  }

  if (nzchar(out_file)) {
    dir.create(dirname(out_file), showWarnings = FALSE, recursive = TRUE)
    lines <- sprintf("%d\t%s\t%s\t%s\t%s\t%s", f$index, f$target, f$variant, f$kind,
                     one_line(f$detail),
                     vapply(f$index, function(i) format_call(records[[i]]), ""))
    writeLines(c("index\ttarget\tvariant\tkind\tdetail\tcall", lines), out_file)
    cat("All findings written to", out_file, "\n")
  }
  if (!nrow(f)) return(invisible(tab))

  key <- paste(f$target, f$kind, sep = ": ")
  groups <- split(seq_len(nrow(f)), factor(key, levels = unique(key)))
  sizes <- vapply(groups, length, 0L)
  groups <- groups[order(-sizes)]
  cat(sprintf("\nFindings by kind (%d kinds; each with the first call that shows it)\n",
              length(groups)))
  for (g in head(names(groups), show)) {
    first <- groups[[g]][1L]
    cat(sprintf("\n[%d] %s\n    %s\n    %s\n", length(groups[[g]]), g,
                substr(f$detail[first], 1L, 400L), format_call(records[[f$index[first]]])))
  }
  if (length(groups) > show) cat(sprintf("\n... and %d more kinds\n", length(groups) - show))
  invisible(tab)
}
