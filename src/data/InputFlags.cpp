/*
 * Defines settings shared across the program and a function that restores them; a changed initial
 * value has to be changed in both lists.
 */
#include "data/InputFlags.h"

bool g_MapTriplet = false;
bool g_3D_scan = false;
bool g_EstIndGeno = false;
double g_EstIndRatio = 0.1;
bool g_Prediction = false;
double g_PredPValue = 0.05;
double g_PredVarRatio = 0.001;
int g_SlctMethod = 0;
int g_MapFunc = 0;

void reset_input_flags() {
    g_MapTriplet = false;
    g_3D_scan = false;
    g_EstIndGeno = false;
    g_EstIndRatio = 0.1;
    g_Prediction = false;
    g_PredPValue = 0.05;
    g_PredVarRatio = 0.001;
    g_SlctMethod = 0;
    g_MapFunc = 0;
}
