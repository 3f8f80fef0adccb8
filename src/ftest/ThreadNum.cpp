/*
 * Gives the shared batch size its one definition and start value.
 */
#include "ftest/ThreadNum.h"

int THREAD_NUM = 10240;
