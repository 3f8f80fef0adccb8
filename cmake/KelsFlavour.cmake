# The flavours one configure builds side by side, and the compile contexts of their objects.
#
# KELS_FLAVOUR names one flavour or a list of them ("cpu;gpu;gpu-reduced;asan"), or "all":
#   cpu          no GPU path at all (always builds)
#   gpu          every GPU path (needs nvcc)
#   gpu-reduced  GPU build without the GPU step of forward model selection
#   asan         the cpu flavour under AddressSanitizer and UndefinedBehaviorSanitizer;
#                builds only the libraries, the unit tests and the input fuzz test
# (KELS_SANITIZE=ON with a single "cpu" asks for "asan", as older build folders did.)
#
# Flavours come in two build families, cpu and gpu; the family decides the compile-time
# policy (KELS_CPU_ONLY or KELS_GPU). A source is compiled once for all flavours that
# share its compile flags when it does not read the family, once per family when it
# does, and once per flavour only when it reads the flavour itself (KELS_GPU_FORWARD).
# KelsTargets.cmake makes the targets; the CMakeLists.txt files only list sources.
#
# Sets KELS_VARIANTS (the flavours built) and, for each flavour F, KELS_COMMON_KEY_<F>
# (its compile flags: release or asan), KELS_FAMILY_KEY_<F> (family and flags: cpu, gpu
# or asan) and KELS_FAMILY_<F> (cpu or gpu). With one flavour, target names are plain
# (Kels, kels_snp, test_snp); with several they carry it (Kels.cpu, test_snp.gpu) and
# the programs land in <build>/<flavour>/<folder>/.
include(CheckLanguage)

set(KELS_FLAVOUR_UNAVAILABLE OFF)
set(_requested ${KELS_FLAVOUR})
if(_requested STREQUAL "all")
  set(_requested cpu gpu gpu-reduced asan)
endif()
if(KELS_SANITIZE)
  list(TRANSFORM _requested REPLACE "^cpu$" "asan")
endif()
list(REMOVE_DUPLICATES _requested)

set(_want_gpu OFF)
foreach(_f IN LISTS _requested)
  if(NOT _f MATCHES "^(cpu|gpu|gpu-reduced|asan)$")
    message(FATAL_ERROR "KELS_FLAVOUR must list cpu, gpu, gpu-reduced or asan (or be all), not '${_f}'")
  endif()
  if(_f MATCHES "^gpu")
    set(_want_gpu ON)
  endif()
endforeach()

set(_have_cuda OFF)
if(_want_gpu)
  if(NOT CMAKE_CUDA_COMPILER AND EXISTS /usr/local/cuda/bin/nvcc)
    set(CMAKE_CUDA_COMPILER /usr/local/cuda/bin/nvcc)
  endif()
  check_language(CUDA)
  if(CMAKE_CUDA_COMPILER)
    set(_have_cuda ON)
  endif()
endif()

set(KELS_VARIANTS "")
set(_skipped "")
foreach(_f IN LISTS _requested)
  if(_f MATCHES "^gpu" AND NOT _have_cuda)
    message(WARNING "No CUDA compiler found: the ${_f} flavour is not built here.")
    string(APPEND _skipped "${_f}: no CUDA compiler\n")
    continue()
  endif()
  list(APPEND KELS_VARIANTS ${_f})
endforeach()
# scripts/test reads which flavours were left out and why.
if(_skipped)
  file(WRITE ${CMAKE_BINARY_DIR}/FLAVOURS_SKIPPED "${_skipped}")
else()
  file(REMOVE ${CMAKE_BINARY_DIR}/FLAVOURS_SKIPPED)
endif()
if(NOT KELS_VARIANTS)
  file(WRITE ${CMAKE_BINARY_DIR}/FLAVOUR_UNAVAILABLE "no CUDA compiler\n")
  set(KELS_FLAVOUR_UNAVAILABLE ON)
  return()
endif()
file(REMOVE ${CMAKE_BINARY_DIR}/FLAVOUR_UNAVAILABLE)
list(LENGTH KELS_VARIANTS _count)
if(_count GREATER 1)
  set(KELS_SUFFIXED ON)
else()
  set(KELS_SUFFIXED OFF)
endif()

if(_have_cuda AND KELS_VARIANTS MATCHES "gpu")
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
endif()

foreach(_f IN LISTS KELS_VARIANTS)
  if(_f STREQUAL "asan")
    set(KELS_COMMON_KEY_${_f} asan)
    set(KELS_FAMILY_KEY_${_f} asan)
    set(KELS_FAMILY_${_f} cpu)
  elseif(_f STREQUAL "cpu")
    set(KELS_COMMON_KEY_${_f} release)
    set(KELS_FAMILY_KEY_${_f} cpu)
    set(KELS_FAMILY_${_f} cpu)
  else()
    set(KELS_COMMON_KEY_${_f} release)
    set(KELS_FAMILY_KEY_${_f} gpu)
    set(KELS_FAMILY_${_f} gpu)
  endif()
endforeach()
