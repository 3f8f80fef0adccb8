#include "filter/Filter.h"

int main(int argc, char* argv[]) { return Gwas::filterMain(argc, argv); }
