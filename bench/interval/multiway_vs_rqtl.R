# The multi-founder interval scan of Kels against R/qtl on simulated four- and eight-way
# RIL, measured side by side in one run. Needs R with R/qtl (Debian: r-base-core
# r-cran-qtl) and a built Kels:
#
#   Rscript bench/interval/multiway_vs_rqtl.R build/bench/src/driver/Kels [scratch folder]
#
# Simulates with R/qtl's sim.cross, one allele per founder at every marker, markers every
# 5 cM on chromosomes of 100 cM: a four-way RIL by selfing (500 lines, 10 chromosomes) and
# an eight-way RIL by selfing (500 lines, 5 chromosomes), each with a trait of one QTL;
# writes each as a native map and data file, then times, wall clock:
#   R/qtl  calc.genoprob(step = 1) and the Haley-Knott scan with 1000 permutations on its
#          founder probabilities (scanone's regression, written out below)
#   Kels   -at 0 -me 0 -pt 1000 (cofactor markers with 1000 permutations, then the
#          interval scan with 1000 permutations at a 1-cM walk), on every core and on one
# and prints the times, Kels's peak memory and the load average before and after.
library(qtl)
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
lib <- file.path(bench_dir, "../../tests/fixtures/lib")
source(file.path(lib, "planted.R"))   # sim_map, write_native_map
source(file.path(lib, "multiway.R"))  # write_dat, calls_of, ril
args <- commandArgs(trailingOnly = TRUE)
kels <- normalizePath(args[1])
dir <- if (length(args) >= 2) args[2] else tempfile("multiway-bench-")
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
setwd(dir)
set.seed(20261218)

load <- function() readLines("/proc/loadavg")
wall <- function(expr) system.time(expr)[["elapsed"]]

cross_files <- function(stem, chromosomes, type, founders) {
  pos <- setNames(rep(list(seq(0, 100, 5)), chromosomes), as.character(seq_len(chromosomes)))
  map <- sim_map(pos)
  x <- ril(map, 500, type)
  calls <- calls_of(x)
  markers <- unlist(lapply(map, names))
  effects <- rep(c(0.5, -0.5), each = founders / 2)
  y <- round(effects[match(substr(calls[, 10], 1, 1), LETTERS)] + rnorm(500), 3)
  write_native_map(paste0(stem, ".map"), "benchmark map", pos)
  write_dat(paste0(stem, ".dat"), "benchmark population", if (founders == 8) "8RIL" else "RIL", calls, markers,
            data.frame(y = y))
  x$pheno <- data.frame(y = y)
  x
}

# R/qtl's scanone has no multi-way RIL type (and stops on a "special" cross of their
# probabilities): its Haley-Knott scan with permutations is done here the way scanone
# does it, one QR decomposition per position of the founder probabilities and the
# residual sums of squares of the trait and its 1000 permutations at once.
rqtl_scan <- function(x) wall({
  x <- calc.genoprob(x, step = 1, error.prob = 1e-4, map.function = "haldane")
  y <- x$pheno$y
  Y <- cbind(y, replicate(1000, sample(y)))
  rss0 <- colSums(sweep(Y, 2, colMeans(Y))^2)
  best <- rep(0, ncol(Y))
  for (chr in x$geno) {
    pr <- chr$prob
    for (j in seq_len(dim(pr)[2])) {
      rss1 <- colSums(qr.resid(qr(cbind(1, pr[, j, ])), Y)^2)
      best <- pmax(best, length(y) / 2 * log10(rss0 / rss1))
    }
  }
  invisible(best)
})

run_kels <- function(stem, threads) {
  cmd <- sprintf("OMP_NUM_THREADS=%s /usr/bin/time -f %%M -o mem.txt '%s' -wf no -c run.cfg -at 0 -me 0 -pt 1000 -m %s.map -t %s.dat -o %s.pre > kels.log 2>&1",
                 threads, kels, stem, stem, stem)
  t <- wall(stopifnot(system(cmd) == 0))
  c(time = t, mb = as.numeric(readLines("mem.txt")) / 1024)
}

cat("load before:", load(), "\n")
cores <- parallel::detectCores()
rows <- list()
for (case in list(list("ri4", 10, "ri4self", 4), list("ri8", 5, "ri8self", 8))) {
  x <- do.call(cross_files, setNames(case, c("stem", "chromosomes", "type", "founders")))
  t_r <- rqtl_scan(x)
  k_all <- run_kels(case[[1]], cores)
  k_one <- run_kels(case[[1]], 1)
  rows[[case[[1]]]] <- c(rqtl = t_r, all = k_all[["time"]], one = k_one[["time"]], mb = k_all[["mb"]])
}
cat("load after:", load(), "\n")
cat("| population | R/qtl calc.genoprob + HK scan, 1000 permutations | Kels, ", cores,
    " threads | Kels, 1 thread | ratio (all cores) | ratio (one core) | Kels peak memory |\n", sep = "")
cat("|---|---|---|---|---|---|---|\n")
for (k in names(rows)) {
  r <- rows[[k]]
  cat(sprintf("| %s | %.2f s | %.2f s | %.2f s | %.1f | %.1f | %.0f MB |\n", k, r[["rqtl"]], r[["all"]], r[["one"]],
              r[["rqtl"]] / r[["all"]], r[["rqtl"]] / r[["one"]], r[["mb"]]))
}
