/*
 * Copies option variables field by field into a RunSettings value. The result is a snapshot: an
 * option assigned afterwards does not reach it, so command line, configuration file and prompts
 * must be dealt with before the call.
 */
#include "cfg/RunSettings.h"

#include "cfg/Options.h"

RunSettings RunSettings::FromSettings() {
    RunSettings s;
    s.algorithm = g_QTLMapping;
    s.map_epistasis = g_MapEpi;
    s.high_order_epistasis = g_MapHighOrderEpi;
    s.scan_2d = g_2D_scan;
    s.permutations = g_PermuTimes;
    s.gibbs_size = g_GibbsSmplSize;
    s.precision = g_precision;
    s.SL_marker = g_SL_mk;
    s.SL_QTL = g_SL_QTL;
    s.SL_effect = g_SL_effect;
    s.test_window = g_test_wnd;
    s.filter_window = g_flt_wnd;
    s.walk_speed = g_wk_spd;
    s.show_F = g_ShowF_val;
    s.show_all_peaks = g_ShowAllPeaks;
    s.superior_prediction = g_SupGenPre;
    s.out_configuration = g_outconf;
    s.out_residuals = g_outresid;
    s.out_R = g_out4R;
    return s;
}
