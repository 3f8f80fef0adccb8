# write_map(file, comment, map): an R/qtl map as a native map file for the benchmarks
# against R/qtl (Haldane, cM): chromosomes named 1 .. k, each row the distances of the
# chromosomes that still have a marker at that place (0 for the first marker).
write_map <- function(file, comment, map) {
  con <- file(file, "w")
  cat(sprintf("# %s\n_Chromosomes %d\n_MarkerNumbers %s\n", comment, length(map),
              paste(sapply(map, length), collapse = " ")), file = con)
  cat("_DistanceUnit cM\n_MapFunction H\n*MapBegin*\n", file = con)
  cat(paste(c("#Marker", paste0("Chr", seq_along(map))), collapse = " "), "\n", sep = "", file = con)
  dists <- lapply(map, function(p) c(0, diff(as.numeric(p))))
  for (i in 1:max(sapply(map, length))) {
    row <- unlist(lapply(dists, function(d) if (i <= length(d)) format(round(d[i], 4)) else NULL))
    cat(paste(c(i, row), collapse = " "), "\n", sep = "", file = con)
  }
  cat("*MapEnd*\n", file = con)
  close(con)
}
