#include "cfg/Options.h"

long g_QTLMapping = 0;
bool g_MapEpi = true;
bool g_2D_scan = true;
