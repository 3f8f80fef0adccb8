#include "driver/Driver.h"

#include <malloc.h>
#include <omp.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "base/Error.h"
#include "base/SystemLimits.h"
#include "base/OutputFile.h"
#include "cfg/Options.h"
#include "cfg/RunSettings.h"
#include "cfg/cfg.h"
#include "data/data_creator.h"
#include "driver/Paths.h"
#include "driver/ReportFile.h"
#include "interval/CreateIntervalModel.h"
#include "numeric/MemoryNeed.h"
#include "snp/CreateSnpModel.h"
#include "base/BuildFamily.h"

#include "gpu/CudaDevices.h"

int usable_cuda_devices(int runtimeCount, int major0, int minor0) {
    if (runtimeCount <= 0 || (major0 == 9999 && minor0 == 9999)) return 0;
    return runtimeCount;
}

int cuda_device_count() {
    const int count = gpu::count_devices();
    if (count <= 0) return 0;
    int major = 0;
    int minor = 0;
    if (!gpu::device0_capability(major, minor)) return 0;
    return usable_cuda_devices(count, major, minor);
}

void report_cuda_devices() {
    g_CudaDeviceCount = cuda_device_count();
    if (g_CudaDeviceCount <= 0) {
        std::cout << "There are no devices supporting CUDA, program is running on CPU!\n";
    } else {
        std::cout << "There is(are) " << g_CudaDeviceCount << " device(s) supporting CUDA!\n"
                  << "program is running on this(these) " << g_CudaDeviceCount << " device(s)!\n";
    }
}

std::string exePath;

namespace {

namespace fs = std::filesystem;

struct named_path {
    const char* name;
    const std::string& path;
};

// The files the run reads: a genotype/phenotype pair is always read without a map file.
std::vector<named_path> input_files() {
    if (srcType == 0) return {{"map file", mapPath}, {"data file", txtPath}};
    return {{"genotype file", gnoPath}, {"phenotype file", pnoPath}};
}

// Refuses to write a file of the run (the configuration, the report) over one of its
// inputs, over another file the run writes, or where a folder is named.
void refuse_unsafe_output(const char* what, const std::string& path, const std::vector<named_path>& others) {
    if (names_folder(path))
        throw kels::Error("The " + std::string(what) + " path \"" + path + "\" names a folder; give the " + what +
                          " a file name.");
    for (const named_path& other : others)
        if (same_file(path, other.path))
            throw kels::Error("The " + std::string(what) + " file \"" + path + "\" is the " + other.name +
                              " of this run; give the " + what + " another path.");
}

// Refuses, before anything is read, a file of the run that is not a regular file: the
// readers go through an input more than once (a pass for its keywords, one for each
// body), and the configuration file is read and then rewritten.
void refuse_irregular_file(const char* what, const std::string& path, const char* use) {
    if (kels::NamesIrregularFile(path))
        throw kels::Error("The " + std::string(what) + " \"" + path + "\" is not a regular file; it is " + use + ".");
}

std::vector<named_path> inputs_and(const named_path& extra) {
    std::vector<named_path> files = input_files();
    files.push_back(extra);
    return files;
}

// A named configuration file fills what the command line or the prompts left unset. One
// that does not exist is created with the values in force; one that exists but cannot
// be read stops the run, so that it is not overwritten with the values in force.
void read_named_configuration() {
    refuse_irregular_file("configuration file", cfgPath, "read and rewritten");
    refuse_unsafe_output("configuration", cfgPath, input_files());
    std::error_code ec;
    const bool exists = fs::exists(cfgPath, ec);
    if (cfg::load_file(cfgPath) >= 0) return;
    if (exists) throw kels::Error(" It exists but cannot be read; the run stops and leaves it as it is.");
    std::cout << " It does not exist and is created with the values in force.\n";
}

}  // namespace

int init_program(int argc, const char* const argv[]) {
    if constexpr (kFamily.gpu) report_cuda_devices();
    exePath = argc > 0 ? argv[0] : "Kels";
    bind_options();
    const int taken = argc > 1 ? cfg::parse_args(argc, argv) : prompt_settings();
    if (taken < 0) return -1;
    // A named file fills what the command line or the prompts left unset; without a
    // name the configuration goes next to the program and is never read from there.
    if (!cfgPath.empty())
        read_named_configuration();
    else
        cfgPath = change_extension(exePath, "cfg");
    // Every option is settled: a value out of its range (an algorithm, format or input
    // type that does not exist among them) is refused before any input is read.
    check_option_ranges();
    // Nothing is written before every file the run writes is known to be safe: the
    // configuration file may have named the inputs, and the report is derived from them.
    const std::string& input = srcType == 0 ? txtPath : pnoPath;
    if (!prePath.empty()) {
        const std::string given = is_absolute_path(prePath) ? prePath : folder_of(input) + prePath;
        if (names_folder(given))
            throw kels::Error("The report path \"" + given + "\" names a folder; give the report a file name.");
    }
    prePath = report_path(prePath, input);
    refuse_unsafe_output("configuration", cfgPath, input_files());
    refuse_unsafe_output("report", prePath, inputs_and({"configuration file", cfgPath}));
    for (const named_path& input : input_files()) refuse_irregular_file(input.name, input.path, "read more than once");
    // The input is read on every thread: a thread count the system cannot start stops here.
    MemoryNeed::require_threads(omp_get_max_threads());
    cfg::save_file(cfgPath);
    return 0;
}

std::string time_used(std::uint32_t seconds) {
    return "Time used: " + std::to_string(seconds / 3600) + ":" + std::to_string(seconds % 3600 / 60) + ":" +
           std::to_string(seconds % 60);
}

namespace {

// The engine after its run, its results written to the report.
template <class Engine>
std::shared_ptr<void> run_engine(std::unique_ptr<Engine> engine, const RunSettings& settings, ReportFile& report) {
    engine->Run();
    engine->OutResult(report.stream(), settings.precision, 15, settings.show_F, settings.show_F);
    return engine;
}

// Keeps the objects to the end of the process, still reachable (a leak check does not
// take them for lost).
void keep_to_process_end(std::shared_ptr<void> object) {
    static auto* const kept = new std::vector<std::shared_ptr<void>>;
    kept->push_back(std::move(object));
}

}  // namespace

void run_mapping(RunObjects objects) {
    const auto start = std::chrono::steady_clock::now();
    // The options are settled: the run reads them once, here.
    const RunSettings settings = RunSettings::FromSettings();
    // A genotype/phenotype pair is always read without a map file.
    std::unique_ptr<data> pData = srcType == 0 ? data_creator::create(settings, srcForm, mapPath, "", txtPath)
                                               : data_creator::create(settings, srcForm, "", gnoPath, pnoPath);
    // Opened after the input is read, so that a report that cannot be written stops the
    // run before the analysis. An earlier report stays as it is until this one is complete.
    ReportFile report(prePath);
    if (!pData) throw kels::Error("No input data set was loaded!");
    std::shared_ptr<void> engine = settings.algorithm == 0
                                       ? run_engine(CreateIntervalModel(*pData, settings), settings, report)
                                       : run_engine(CreateSnpModel(*pData, settings), settings, report);
    const auto used = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const std::string line = "\n" + time_used(static_cast<std::uint32_t>(used.count())) + "\n";
    report.stream() << line;
    report.close();
    std::cout << line;
    if (objects == RunObjects::left_to_process_end) {
        keep_to_process_end(std::move(engine));
        keep_to_process_end(std::move(pData));
    }
}

namespace {

// Waits for one key when someone is at the console; with a closed or redirected input
// the program ends at once.
void wait_for_key() {
    if (!isatty(STDIN_FILENO)) return;
    std::cout << "Press any key to exit!\n" << std::flush;
    tcflush(STDIN_FILENO, TCIFLUSH);
    termios saved{};
    const bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios oneKey = saved;
        oneKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        oneKey.c_cc[VMIN] = 1;
        oneKey.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);
    }
    char key;
    if (read(STDIN_FILENO, &key, 1) < 0) key = 0;
    if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

// Blocks of 256 KiB and more are mapped on their own, and free memory at the top of a
// heap beyond 128 KiB goes back to the system. glibc otherwise raises both limits to the
// size of the largest block freed so far (the reader's buffers, several MiB), and then
// keeps up to twice that unused in each thread's heap for the rest of the run. The
// smaller blocks (a run's lists of lines and values per marker, some 160 KiB each) come
// from the heaps, where a freed one serves the next without fresh pages: every fresh
// page costs a fault, and every unmapping flushes the other threads' address
// translations, on the one thread that runs the steps between the parallel ones. Blocks
// of 256 KiB to 1 MiB (the reader's per-thread pieces among them) kept in the threads'
// heaps would raise the peak by some 2 MiB.
void return_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

}  // namespace

int kels_main(int argc, const char* const argv[], RunObjects objects) {
    return_freed_memory();
    kels::OutputFile::RemoveTemporariesOnSignals();
    int status = 0;
    try {
        if (init_program(argc, argv) != 0)
            status = -1;
        else
            run_mapping(objects);
    } catch (const kels::Error& e) {
        std::cout << e.what() << '\n';
        status = -1;
    } catch (const std::bad_alloc& e) {
        std::cout << "The run needs more memory than this machine can give; an allocation failed (" << e.what()
                  << ").\n";
        status = -1;
    } catch (const std::exception& e) {
        std::cout << e.what() << '\n';
        status = -1;
    }
    std::cout << std::flush;
    if (finWait) wait_for_key();
    return status;
}
