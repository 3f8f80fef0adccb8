#include "driver/Driver.h"

// The process ends with the run: what the run leaves is freed by its end.
int main(int argc, char* argv[]) { return kels_main(argc, argv, RunObjects::left_to_process_end); }
