# Writes R/qtl's `hyper` backcross as a native map and data file (hyper.map,
# hyper.dat) in the working folder, for the benchmarks against R/qtl: chromosomes named
# 1 .. 20 (hyper's X as an ordinary chromosome), missing genotypes as "." (the reader
# imputes them), the blood-pressure trait "bp". Leaves `hyper`, `map`, `n` defined.
library(qtl)
data(hyper)
map <- pull.map(hyper)
n <- nind(hyper)
chrs <- names(map)
markers <- unlist(lapply(map, names))

# ---- native files: chromosomes named 1 .. 20 (hyper's X as an ordinary chromosome)
source(file.path(bench_dir, "native_map.R"))
write_map("hyper.map", "R/qtl's hyper (bench/interval/hyper_vs_rqtl.R)", map)

geno <- pull.geno(hyper)  # 1 = AA (backcross parent), 2 = AB, NA missing
con <- file("hyper.dat", "w")
cat("# R/qtl's hyper (bench/interval/hyper_vs_rqtl.R)\n", file = con)
cat(sprintf("_Population BC1\n_Genotypes %d\n_Observations %d\n_TotalMarker %d\n_TraitNumber 1\n",
            n, n, length(markers)), file = con)
cat("_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n*MarkerBegin*\n", file = con)
cat(paste(c("#MK", sprintf("h%03d", 1:n)), collapse = " "), ";\n", sep = "", file = con)
for (m in seq_along(markers)) {
  g <- c("A", "H")[geno[, m]]
  g[is.na(g)] <- "."
  cat(paste(c(markers[m], g), collapse = " "), ";\n", sep = "", file = con)
}
cat("*MarkerEnd*\n*TraitBegin*\nInd bp;\n", file = con)
for (i in 1:n) cat(sprintf("h%03d %s;\n", i, format(hyper$pheno$bp[i])), file = con)
cat("*TraitEnd*\n", file = con)
close(con)

