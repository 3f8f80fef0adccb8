# The marker-interval scan of Kels against R/qtl on R/qtl's `hyper` backcross (250
# individuals, 174 markers on 20 chromosomes, 1-cM walk), measured side by side in one
# run. Needs R with R/qtl (Debian: r-base-core r-cran-qtl) and a built Kels:
#
#   Rscript bench/interval/hyper_vs_rqtl.R build/bench/src/driver/Kels [scratch folder]
#
# Writes hyper as a native map and data file (missing genotypes as "."; the reader
# imputes them), then times, wall clock:
#   R/qtl  scanone(method = "hk", n.perm = 1000) after calc.genoprob(step = 1)
#   R/qtl  cim(n.perm = 100) (its defaults: method "em", 3 marker cofactors, 10-cM window)
#   Kels   -at 0 -me 0 -pt 1000 (cofactor selection with 1000 permutations, then the
#          interval scan with 1000 permutations), on every core and on one
# and prints the times with the load average before and after.
library(qtl)
args <- commandArgs(trailingOnly = TRUE)
kels <- normalizePath(args[1])
dir <- if (length(args) >= 2) args[2] else tempfile("hyper-bench-")
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
setwd(dir)

data(hyper)
map <- pull.map(hyper)
n <- nind(hyper)
chrs <- names(map)
markers <- unlist(lapply(map, names))

# ---- native files: chromosomes named 1 .. 20 (hyper's X as an ordinary chromosome)
con <- file("hyper.map", "w")
cat(sprintf("# R/qtl's hyper (bench/interval/hyper_vs_rqtl.R)\n_Chromosomes %d\n_MarkerNumbers %s\n",
            length(map), paste(sapply(map, length), collapse = " ")), file = con)
cat("_DistanceUnit cM\n_MapFunction H\n*MapBegin*\n", file = con)
cat(paste(c("#Marker", paste0("Chr", seq_along(map))), collapse = " "), "\n", sep = "", file = con)
dists <- lapply(map, function(p) c(0, diff(as.numeric(p))))
for (i in 1:max(sapply(map, length))) {
  # a row holds the chromosomes that still have a marker at this place
  row <- unlist(lapply(dists, function(d) if (i <= length(d)) format(round(d[i], 4)) else NULL))
  cat(paste(c(i, row), collapse = " "), "\n", sep = "", file = con)
}
cat("*MapEnd*\n", file = con)
close(con)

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

load <- function() readLines("/proc/loadavg")
wall <- function(expr) system.time(expr)[["elapsed"]]
cat("load before:", load(), "\n")
hyper <- calc.genoprob(hyper, step = 1, error.prob = 1e-4, map.function = "haldane")
t_hk <- wall(invisible(scanone(hyper, method = "hk", n.perm = 1000, verbose = FALSE)))
t_cim <- wall(invisible(cim(hyper, n.perm = 100)))
run_kels <- function(threads) {
  cmd <- sprintf("OMP_NUM_THREADS=%s '%s' -wf no -c run.cfg -at 0 -me 0 -pt 1000 -m hyper.map -t hyper.dat -o hyper.pre > kels.log 2>&1",
                 threads, kels)
  wall(stopifnot(system(cmd) == 0))
}
cores <- parallel::detectCores()
t_kels <- run_kels(cores)
t_kels1 <- run_kels(1)
cat("load after:", load(), "\n")
cat(sprintf("| run | wall clock |\n|---|---|\n"))
cat(sprintf("| R/qtl scanone(method = \"hk\", n.perm = 1000) | %.2f s |\n", t_hk))
cat(sprintf("| R/qtl cim(n.perm = 100) | %.2f s |\n", t_cim))
cat(sprintf("| Kels -at 0 -me 0 -pt 1000, %d threads | %.2f s |\n", cores, t_kels))
cat(sprintf("| Kels -at 0 -me 0 -pt 1000, 1 thread | %.2f s |\n", t_kels1))
cat(sprintf("ratio R/qtl HK scan / Kels (all cores): %.1f; (one core): %.1f\n", t_hk / t_kels, t_hk / t_kels1))
