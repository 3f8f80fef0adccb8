# The joint marker-interval scan of a trait group against R/qtl on R/qtl's `multitrait`
# RIL (162 lines, 117 markers on 5 chromosomes, 1-cM walk), measured side by side in one
# run. Needs R with R/qtl (Debian: r-base-core r-cran-qtl) and a built Kels:
#
#   Rscript bench/interval/multitrait_vs_rqtl.R build/x/cpu/src/driver/Kels [scratch folder]
#
# Writes multitrait as a native map and data file with two log10 metabolites
# (X3.Hydroxypropyl, X4.Hydroxybutyl; missing values and genotypes as "."), once as one
# group ("_TraitNumber 2 1+2") and once as two traits, then times, wall clock and peak
# memory (/usr/bin/time):
#   R/qtl  scanone(method = "hk", pheno.col = both, n.perm = 1000) after
#          calc.genoprob(step = 1) (each trait on its own: R/qtl has no joint scan)
#   Kels   -at 0 -me 0 -pt 1000 on the group and on the two traits singly, every core
#          and one
# and prints the table with the load average before and after.
library(qtl)
bench_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(bench_dir, "native_map.R"))
args <- commandArgs(trailingOnly = TRUE)
kels <- normalizePath(args[1])
dir <- if (length(args) >= 2) args[2] else tempfile("multitrait-bench-")
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
setwd(dir)

data(multitrait)
map <- pull.map(multitrait)
n <- nind(multitrait)
markers <- unlist(lapply(map, names))
traits <- c("X3.Hydroxypropyl", "X4.Hydroxybutyl")
multitrait$pheno <- log10(multitrait$pheno[, traits])

write_map("multitrait.map", "R/qtl's multitrait (bench/interval/multitrait_vs_rqtl.R)", map)

write_dat <- function(file, trait_line) {
  geno <- pull.geno(multitrait)  # 1 = AA, 2 = BB, NA missing
  con <- file(file, "w")
  cat("# R/qtl's multitrait (bench/interval/multitrait_vs_rqtl.R)\n", file = con)
  cat(sprintf("_Population RIL\n_Genotypes %d\n_Observations %d\n_TotalMarker %d\n%s\n", n, n, length(markers),
              trait_line), file = con)
  cat("_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n*MarkerBegin*\n", file = con)
  cat(paste(c("#MK", sprintf("m%03d", 1:n)), collapse = " "), ";\n", sep = "", file = con)
  for (m in seq_along(markers)) {
    g <- c("A", "B")[geno[, m]]
    g[is.na(g)] <- "."
    cat(paste(c(markers[m], g), collapse = " "), ";\n", sep = "", file = con)
  }
  cat("*MarkerEnd*\n*TraitBegin*\nInd p3 p4;\n", file = con)
  value <- function(v) ifelse(is.na(v), ".", format(round(v, 6), nsmall = 6))
  for (i in 1:n)
    cat(sprintf("m%03d %s %s;\n", i, value(multitrait$pheno[i, 1]), value(multitrait$pheno[i, 2])), file = con)
  cat("*TraitEnd*\n", file = con)
  close(con)
}
write_dat("group.dat", "_TraitNumber 2 1+2")
write_dat("single.dat", "_TraitNumber 2")

load <- function() readLines("/proc/loadavg")
wall <- function(expr) system.time(expr)[["elapsed"]]
cat("load before:", load(), "\n")
cross <- calc.genoprob(multitrait, step = 1, error.prob = 1e-4, map.function = "haldane")
t_hk <- wall(invisible(scanone(cross, method = "hk", pheno.col = 1:2, n.perm = 1000, verbose = FALSE)))
r_mem <- sum(gc()[, 6])  # MB, the session's peak
run_kels <- function(dat, threads) {
  cmd <- sprintf("OMP_NUM_THREADS=%s /usr/bin/time -f '%%e %%M' -o time.txt '%s' -wf no -c run.cfg -at 0 -me 0 -pt 1000 -m multitrait.map -t %s -o out.pre > kels.log 2>&1",
                 threads, kels, dat)
  stopifnot(system(cmd) == 0)
  as.numeric(strsplit(readLines("time.txt"), " ")[[1]])
}
cores <- parallel::detectCores()
runs <- list(group_all = run_kels("group.dat", cores), group_one = run_kels("group.dat", 1),
             single_all = run_kels("single.dat", cores), single_one = run_kels("single.dat", 1))
cat("load after:", load(), "\n")
cat("| run | threads | wall clock | peak memory |\n|---|---|---|---|\n")
cat(sprintf("| R/qtl scanone(method = \"hk\", pheno.col = 1:2, n.perm = 1000) | 1 | %.2f s | %.0f MB (R session) |\n",
            t_hk, r_mem))
lab <- c(group_all = "Kels group 1+2", group_one = "Kels group 1+2", single_all = "Kels traits singly",
         single_one = "Kels traits singly")
thr <- c(group_all = cores, group_one = 1, single_all = cores, single_one = 1)
for (k in names(runs))
  cat(sprintf("| %s, -pt 1000 | %d | %.2f s | %.0f MB |\n", lab[[k]], thr[[k]], runs[[k]][1], runs[[k]][2] / 1024))
cat(sprintf("ratio R/qtl / Kels group: %.1f (all cores), %.1f (one core); group / singly: %.2f (all), %.2f (one)\n",
            t_hk / runs$group_all[1], t_hk / runs$group_one[1], runs$group_all[1] / runs$single_all[1],
            runs$group_one[1] / runs$single_one[1]))
