# The two-dimensional interval scan with environment terms of Kels against R/qtl's
# scantwo with the environments as additive and interactive covariates, on simulated RIL
# and F2 populations measured in two environments, side by side in one run. Needs R with
# R/qtl (Debian: r-base-core r-cran-qtl) and a built Kels of the GPU family (the F-value
# plots the count reads; the reduced flavour selects on the host):
#
#   Rscript bench/interval/env_scantwo_vs_rqtl.R build/all/gpu-reduced/src/driver/Kels [R/qtl permutations] [scratch folder]
#
# The data (generated here, seed 4811): 150 lines on 6 chromosomes of 100 cM with 11
# markers each, every line in E1 and E2; a QTL at Chr1 45 cM (a 0.6) and a pair Chr2 35 x
# Chr4 65 cM whose aa is +0.8 in E1 and -0.8 in E2 (in the F2 also dd 1.6). Times, wall
# clock, the same threads on each side (all cores, then one):
#   R/qtl  scantwo(method = "hk", addcovar = E, intcovar = E) after calc.genoprob(step = 1)
#          (its full model per position pair holds the pair's columns and their
#          environment interactions), without permutations and with n.perm permutations
#          (default 2) on n.cluster = threads
#   Kels   -at 0 -me 1 -2d 1 -pt 1000 (MCIM_IE for the RIL; MCIM_DIE_B, -mh 1, for the F2)
# Unit: F values per second (R/qtl: position pairs x (permutations + 1); Kels: selector
# pairs plus tested grid cells from the report's plot blocks, x 1001). Peak memory of each
# Kels run from /usr/bin/time.
library(qtl)
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
args <- commandArgs(trailingOnly = TRUE)
kels <- normalizePath(args[1])
rqtl_perm <- if (length(args) >= 2) as.integer(args[2]) else 2L
dir <- if (length(args) >= 3) args[3] else tempfile("env-scantwo-bench-")
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
setwd(dir)
source(file.path(bench_dir, "native_map.R"))  # write_map
source(file.path(bench_dir, "kels_values.R"))
wall <- function(expr) system.time(expr)[["elapsed"]]
cores <- parallel::detectCores()
cat("load before:", readLines("/proc/loadavg"), "\n")

set.seed(4811)
n <- 150
map <- sim.map(len = rep(100, 6), n.mar = 11, include.x = FALSE, eq.spacing = TRUE)
write_map("env.map", "simulated map (bench/interval/env_scantwo_vs_rqtl.R)", map)

# A population of type (riself or f2) in two environments: the cross, its native data file
# and the environment indicator of every observation (E1 rows first).
simulate <- function(type) {
  cross <- sim.cross(map, type = type, n.ind = n, model = NULL)
  cross <- calc.genoprob(cross, step = 1, error.prob = 1e-4, map.function = "haldane")
  draw <- function(chr, pos) {
    p <- cross$geno[[chr]]$prob
    k <- which.min(abs(attr(p, "map") - pos))
    u <- runif(n)
    cum <- t(apply(p[, k, , drop = TRUE], 1, cumsum))
    rowSums(u > cum) + 1
  }
  codes <- if (type == "f2") c(1, 0, -1) else c(1, -1)
  dom <- if (type == "f2") c(-0.5, 0.5, -0.5) else c(0, 0)
  q <- draw(1, 45); i <- draw(2, 35); j <- draw(4, 65)
  base <- 0.6 * codes[q] + 1.6 * dom[i] * dom[j]
  y1 <- 10 + base + 0.8 * codes[i] * codes[j] + rnorm(n)
  y2 <- 11 + base - 0.8 * codes[i] * codes[j] + rnorm(n)
  geno <- pull.geno(cross)
  letters <- if (type == "f2") c("A", "H", "B") else c("A", "B")
  con <- file(paste0(type, ".dat"), "w")
  cat(sprintf("# simulated %s in two environments (bench/interval/env_scantwo_vs_rqtl.R)\n", type), file = con)
  cat(sprintf("_Population %s\n_Genotypes %d\n_Observations %d\n_TotalMarker %d\n_TraitNumber 1\n",
              if (type == "f2") "F2" else "RIL", n, 2 * n, ncol(geno)), file = con)
  cat("_MarkerCode P1=A P2=B F1=H\n_Environments yes\n_Replications no\n*MarkerBegin*\n", file = con)
  cat(paste(c("#MK", sprintf("i%03d", 1:n)), collapse = " "), ";\n", sep = "", file = con)
  for (m in seq_len(ncol(geno))) cat(paste(c(colnames(geno)[m], letters[geno[, m]]), collapse = " "), ";\n", sep = "", file = con)
  cat("*MarkerEnd*\n*TraitBegin*\nenv ind y;\n", file = con)
  for (k in 1:n) cat(sprintf("E1 i%03d %.4f;\n", k, y1[k]), file = con)
  for (k in 1:n) cat(sprintf("E2 i%03d %.4f;\n", k, y2[k]), file = con)
  cat("*TraitEnd*\n", file = con)
  close(con)
  # R/qtl's cross of the observations: every line twice, the environment a covariate
  two <- cross
  two$geno <- lapply(cross$geno, function(g) { g$data <- rbind(g$data, g$data); g$prob <- NULL; g })
  class(two$geno) <- class(cross$geno)
  two$pheno <- data.frame(y = c(y1, y2))
  two <- calc.genoprob(two, step = 1, error.prob = 1e-4, map.function = "haldane")
  list(cross = two, E = cbind(E2 = rep(c(0, 1), each = n)))
}


for (type in c("riself", "f2")) {
  s <- simulate(type)
  positions <- sum(sapply(s$cross$geno, function(g) ncol(g$prob)))
  pairs <- positions * (positions - 1) / 2
  run_r <- function(threads, perm)
    wall(invisible(scantwo(s$cross, method = "hk", addcovar = s$E, intcovar = s$E, n.perm = perm,
                           n.cluster = threads, verbose = FALSE)))
  t0 <- wall(invisible(scantwo(s$cross, method = "hk", addcovar = s$E, intcovar = s$E, verbose = FALSE)))
  tr <- run_r(cores, rqtl_perm)
  tr1 <- run_r(1, rqtl_perm)
  run_kels <- function(threads) {
    cmd <- sprintf("OMP_NUM_THREADS=%s /usr/bin/time -f %%M -o kels.mem '%s' -wf no -c run.cfg -sf 0 -at 0 -me 1 -2d 1 -mh 1 -pt 1000 -_show_F_value 1 -m env.map -t %s.dat -o kels.pre > kels.log 2>&1",
                   threads, kels, type)
    t <- wall(stopifnot(system(cmd) == 0))
    c(time = t, values = kels_values("kels.pre"), mem_mb = as.numeric(readLines("kels.mem")) / 1024)
  }
  k <- run_kels(cores)
  k1 <- run_kels(1)
  rate_r <- pairs * (rqtl_perm + 1) / tr
  rate_r1 <- pairs * (rqtl_perm + 1) / tr1
  cat(sprintf("\n%s in two environments: position pairs of R/qtl %.0f, F values of Kels %.0f\n", type, pairs, k[["values"]]))
  cat("| run | threads | wall clock | F values per second | peak memory |\n|---|---|---|---|---|\n")
  cat(sprintf("| R/qtl scantwo(hk, addcovar = E, intcovar = E) | 1 | %.2f s | %.3g | |\n", t0, pairs / t0))
  cat(sprintf("| R/qtl the same, n.perm = %d | %d | %.2f s | %.3g | |\n", rqtl_perm, cores, tr, rate_r))
  cat(sprintf("| R/qtl the same, n.perm = %d | 1 | %.2f s | %.3g | |\n", rqtl_perm, tr1, rate_r1))
  cat(sprintf("| Kels -at 0 -me 1 -2d 1 -pt 1000 | %d | %.2f s | %.3g | %.0f MB |\n", cores, k[["time"]],
              k[["values"]] / k[["time"]], k[["mem_mb"]]))
  cat(sprintf("| Kels -at 0 -me 1 -2d 1 -pt 1000 | 1 | %.2f s | %.3g | %.0f MB |\n", k1[["time"]],
              k1[["values"]] / k1[["time"]], k1[["mem_mb"]]))
  cat(sprintf("rate ratio Kels / R/qtl: %.1f on %d threads, %.1f on one\n", k[["values"]] / k[["time"]] / rate_r, cores,
              k1[["values"]] / k1[["time"]] / rate_r1))
}
cat("load after:", readLines("/proc/loadavg"), "\n")
