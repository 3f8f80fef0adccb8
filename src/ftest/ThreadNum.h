#pragma once
// Number of tests per device batch and per window of the batch F tests. Starts at
// 10240; only the two-dimensional SNP scan lowers it, on the main thread, before
// its device threads start, and the lowered value holds for the rest of the run.
extern int THREAD_NUM;
