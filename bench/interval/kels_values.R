# kels_values(report): the F values a Kels report of the marker-interval algorithm with
# epistasis holds in its plot blocks ("-_show_F_value 1", a GPU-family build), times
# 1001 (the observed trait and 1000 permutations): per trait the selector's interval
# pairs, U (U - 1) / 2 for the U usable intervals of its "_plot_interval" block, plus the
# tested cells of its "_plot_epistasis" grid (the non-zero ones).
kels_values <- function(report) {
  lines <- readLines(report)
  values <- 0
  for (a in grep("^_plot_interval$", lines)) {
    iv <- grep("^_interval ", lines[a:(a + 3)], value = TRUE)[1]
    U <- length(strsplit(sub(" ;$", "", sub("^_interval ", "", iv)), " ")[[1]])
    values <- values + U * (U - 1) / 2
  }
  for (a in grep("^_plot_epistasis$", lines)) {
    rows <- lines[(a + 6):length(lines)]
    rows <- rows[seq_len(which(rows == "")[1] - 1)]
    f <- as.numeric(unlist(strsplit(gsub(" ;", "", rows), " ")))
    values <- values + sum(f != 0)
  }
  values * 1001
}
