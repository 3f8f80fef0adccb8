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
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
args <- commandArgs(trailingOnly = TRUE)
kels <- normalizePath(args[1])
dir <- if (length(args) >= 2) args[2] else tempfile("hyper-bench-")
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
setwd(dir)

source(file.path(bench_dir, "hyper_files.R"))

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
