# The two-dimensional interval scan of Kels against R/qtl's scantwo, measured side by
# side in one run, on R/qtl's `hyper` backcross (250 individuals, 174 markers on 20
# chromosomes) and `listeria` F2 (120 individuals, its 19 autosomes, 1-cM walk). Needs R
# with R/qtl (Debian: r-base-core r-cran-qtl) and a built Kels:
#
#   Rscript bench/interval/scantwo_vs_rqtl.R build/all/gpu-reduced/src/driver/Kels [R/qtl permutations] [scratch folder]
#
# (a build of the GPU family: the dominance pair engines print their F-value plots, which
# the count below reads, only there; the reduced flavour's selection runs on the host.)
#
# Times, wall clock, with the same number of threads on each side (all cores, then one):
#   R/qtl  scantwo(method = "hk") after calc.genoprob(step = 1): every pair of positions,
#          without permutations and with n.perm permutations (default 4; a full scantwo
#          per permutation) on n.cluster = threads
#   Kels   -at 0 -me 1 -2d 1 -pt 1000: the interval-pair selector's tests and the
#          partial two-dimensional scan, each with 1000 permutations, and everything
#          else of a run (1D scan, selection, estimation); on listeria with the pair's
#          four terms (-mh 1, MCIM_DI_B) and with aa alone (-mh 0, MCIM_DI_A)
# The unit is F values per second: R/qtl's position pairs times (permutations + 1);
# Kels' selector pairs (U (U - 1) / 2 for U usable intervals, from "_plot_interval")
# plus the tested cells of the 2D grid (the non-zero cells of "_plot_epistasis"), times
# 1001, summed over the traits Kels maps (hyper: one; listeria: T264 and sex, against
# R/qtl's one trait). Peak memory (maximum resident set) of each Kels run from
# /usr/bin/time. Prints rates, ratios, wall clocks and the load average before and after.
library(qtl)
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
args <- commandArgs(trailingOnly = TRUE)
kels <- normalizePath(args[1])
rqtl_perm <- if (length(args) >= 2) as.integer(args[2]) else 4L
dir <- if (length(args) >= 3) args[3] else tempfile("scantwo-bench-")
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
setwd(dir)

source(file.path(bench_dir, "hyper_files.R"))
source(file.path(bench_dir, "kels_values.R"))

load <- function() readLines("/proc/loadavg")
wall <- function(expr) system.time(expr)[["elapsed"]]
cores <- parallel::detectCores()
cat("load before:", load(), "\n")


# One data set: R/qtl's runs on cross, then Kels' with each option set of kels_runs on
# the files input (its -sf, -m and -t options).
bench_set <- function(name, cross, input, kels_runs) {
  cross <- calc.genoprob(cross, step = 1, error.prob = 1e-4, map.function = "haldane")
  positions <- sum(sapply(cross$geno, function(g) ncol(g$prob)))
  # scantwo tests every pair of positions, also within a chromosome
  rqtl_pairs <- positions * (positions - 1) / 2
  t_rqtl0 <- wall(invisible(scantwo(cross, method = "hk", verbose = FALSE)))
  rqtl_perm_run <- function(threads)
    wall(invisible(scantwo(cross, method = "hk", n.perm = rqtl_perm, n.cluster = threads, verbose = FALSE)))
  t_rqtl <- rqtl_perm_run(cores)
  t_rqtl1 <- rqtl_perm_run(1)
  rate_r <- rqtl_pairs * (rqtl_perm + 1) / t_rqtl
  rate_r1 <- rqtl_pairs * (rqtl_perm + 1) / t_rqtl1
  cat(sprintf("\n%s: position pairs of R/qtl: %.0f\n", name, rqtl_pairs))
  cat("| run | threads | wall clock | F values per second | peak memory |\n|---|---|---|---|---|\n")
  cat(sprintf("| R/qtl scantwo(method = \"hk\") | 1 | %.2f s | %.3g | |\n", t_rqtl0, rqtl_pairs / t_rqtl0))
  cat(sprintf("| R/qtl scantwo(method = \"hk\", n.perm = %d) | %d | %.2f s | %.3g | |\n", rqtl_perm, cores, t_rqtl, rate_r))
  cat(sprintf("| R/qtl scantwo(method = \"hk\", n.perm = %d) | 1 | %.2f s | %.3g | |\n", rqtl_perm, t_rqtl1, rate_r1))
  for (opts in kels_runs) {
    run_kels <- function(threads) {
      cmd <- sprintf("OMP_NUM_THREADS=%s /usr/bin/time -f %%M -o kels.mem '%s' -wf no -c run.cfg -at 0 -me 1 -2d 1 -pt 1000 %s -_show_F_value 1 %s -o kels.pre > kels.log 2>&1",
                     threads, kels, opts, input)
      t <- wall(stopifnot(system(cmd) == 0))
      c(time = t, values = kels_values("kels.pre"), mem_mb = as.numeric(readLines("kels.mem")) / 1024)
    }
    k <- run_kels(cores)
    k1 <- run_kels(1)
    rate_k <- k[["values"]] / k[["time"]]
    rate_k1 <- k1[["values"]] / k1[["time"]]
    label <- paste("Kels -at 0 -me 1 -2d 1 -pt 1000", opts)
    cat(sprintf("| %s (%.0f F values) | %d | %.2f s | %.3g | %.0f MB |\n", label, k[["values"]], cores, k[["time"]],
                rate_k, k[["mem_mb"]]))
    cat(sprintf("| %s | 1 | %.2f s | %.3g | %.0f MB |\n", label, k1[["time"]], rate_k1, k1[["mem_mb"]]))
    cat(sprintf("rate ratio Kels %s / R/qtl: %.1f on %d threads, %.1f on one\n", opts, rate_k / rate_r, cores,
                rate_k1 / rate_r1))
  }
}

bench_set("hyper", hyper, "-sf 0 -m hyper.map -t hyper.dat", list(""))
data(listeria)
listeria <- subset(listeria, chr = as.character(1:19))
write.cross(listeria, format = "qtlcart", filestem = "listeria")
bench_set("listeria", listeria, "-sf 1 -m listeria.map -t listeria.cro", list("-mh 1", "-mh 0"))
cat("load after:", load(), "\n")
