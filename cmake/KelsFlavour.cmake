# Selects the flavour's compile-time switches and, for the GPU flavours, the CUDA toolchain.
#   KELS_GPU            the build talks to CUDA devices (gpu, gpu-reduced)
#   KELS_GPU_FORWARD    forward model selection may run on a device (gpu only)
#   KELS_CPU_ONLY       the CPU-only build with its own behaviour where it differs
include(CheckLanguage)

set(KELS_FLAVOUR_UNAVAILABLE OFF)
add_library(kels_flavour INTERFACE)

if(KELS_FLAVOUR STREQUAL "cpu")
  target_compile_definitions(kels_flavour INTERFACE KELS_CPU_ONLY=1)
elseif(KELS_FLAVOUR STREQUAL "gpu" OR KELS_FLAVOUR STREQUAL "gpu-reduced")
  if(NOT CMAKE_CUDA_COMPILER AND EXISTS /usr/local/cuda/bin/nvcc)
    set(CMAKE_CUDA_COMPILER /usr/local/cuda/bin/nvcc)
  endif()
  check_language(CUDA)
  if(NOT CMAKE_CUDA_COMPILER)
    message(WARNING "No CUDA compiler found: the ${KELS_FLAVOUR} flavour is not built here.")
    file(WRITE ${CMAKE_BINARY_DIR}/FLAVOUR_UNAVAILABLE "no CUDA compiler\n")
    set(KELS_FLAVOUR_UNAVAILABLE ON)
    return()
  endif()
  file(REMOVE ${CMAKE_BINARY_DIR}/FLAVOUR_UNAVAILABLE)
  if(NOT DEFINED CMAKE_CUDA_ARCHITECTURES)
    # No device is needed to build. Machine code for sm_75 and its PTX, which the driver
    # compiles for any newer device; one architecture keeps device compiles short.
    set(CMAKE_CUDA_ARCHITECTURES 75)
  endif()
  set(CMAKE_CUDA_STANDARD 17)
  set(CMAKE_CUDA_STANDARD_REQUIRED ON)
  enable_language(CUDA)
  # Host code of the .cu files with the C++ sources' optimisation (not CMake's -O3).
  set(CMAKE_CUDA_FLAGS_RELEASE "-O2")
  find_package(CUDAToolkit REQUIRED)
  target_compile_definitions(kels_flavour INTERFACE KELS_GPU=1)
  if(KELS_FLAVOUR STREQUAL "gpu")
    target_compile_definitions(kels_flavour INTERFACE KELS_GPU_FORWARD=1)
  endif()
  # The static runtime loads the driver itself at run time, so the program starts
  # (and reports no device) on machines without a GPU driver.
  target_link_libraries(kels_flavour INTERFACE CUDA::cudart_static)
else()
  message(FATAL_ERROR "KELS_FLAVOUR must be cpu, gpu or gpu-reduced, not '${KELS_FLAVOUR}'")
endif()
