#pragma once
// The mapping program's start-up and its one mapping run.

#include <cstdint>
#include <string>

#include "gpu/CudaDevices.h"  // g_CudaDeviceCount

// A runtime count with device 0 reporting compute capability 9999.9999 (the emulation
// device) means no device; so does a count of 0 or less.
int usable_cuda_devices(int runtimeCount, int major0, int minor0);

// The usable devices of this machine.
int cuda_device_count();

// Counts the devices into g_CudaDeviceCount and says where the program runs.
void report_cuda_devices();

// The path the program was started under; names the default configuration file.
extern std::string exePath;

// Start-up: devices, option binding, command line or prompts, configuration file read
// (when named) and written, report path. Gives 0, or -1 when the options could not be
// taken (the reason has been printed). A fatal option error throws its cfg::exception.
// Before anything is written it throws a message when an option is out of its range,
// when the configuration or report path names a folder or a file the run reads (or the
// report would overwrite the configuration), and when a named configuration file exists
// but cannot be read.
int init_program(int argc, const char* const argv[]);

// What a run does with its engine and data set once the report is closed: frees them
// (the caller goes on, as a test does), or leaves them to the end of the process, which
// gives their memory back at once instead of table by table (each unmapping of a table
// also flushes the address translations of the other threads).
enum class RunObjects { freed, left_to_process_end };

// One mapping run: input, report file, engine, analysis, report, time line. Throws the
// message text of any error.
void run_mapping(RunObjects objects = RunObjects::freed);

// "Time used: " and hours:minutes:seconds without leading zeros (307 gives 0:5:7).
std::string time_used(std::uint32_t seconds);

// The program: start-up and run, errors printed on one line of the standard output, the
// optional wait for a key. Gives 0 after a complete run and -1 after any error. From its
// start SIGINT, SIGTERM and SIGHUP remove the temporaries of the files being written
// before the program ends by the signal (kels::OutputFile).
int kels_main(int argc, const char* const argv[], RunObjects objects = RunObjects::freed);
