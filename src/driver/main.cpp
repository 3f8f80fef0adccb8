#include "driver/Driver.h"

int main(int argc, char* argv[]) { return kels_main(argc, argv); }
