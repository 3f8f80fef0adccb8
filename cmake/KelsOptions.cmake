# Compiler settings shared by every target: values pinned by tests must reproduce,
# so no fused multiply-add contraction and no host-specific instruction sets.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
set(CMAKE_C_FLAGS_RELEASE "-O2")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CUDA_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

find_package(OpenMP REQUIRED COMPONENTS CXX)

# The compile contexts, one interface target per group of objects:
#   kels_ctx.common.<flags>     every source that no family reads (flags: release, asan)
#   kels_ctx.family.<key>       adds the family's policy switch (key: cpu, gpu, asan)
#   kels_ctx.flavour.<flavour>  adds the flavour's own switches
# A flavour's libraries and programs link its kels_ctx.flavour.<flavour>.
add_library(kels_options INTERFACE)
target_compile_options(kels_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-ffp-contract=off -Wall -Wextra>
  $<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-ffp-contract=off --fmad=false>)
target_include_directories(kels_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
target_link_libraries(kels_options INTERFACE OpenMP::OpenMP_CXX)

foreach(_f IN LISTS KELS_VARIANTS)
  set(_ck ${KELS_COMMON_KEY_${_f}})
  set(_fk ${KELS_FAMILY_KEY_${_f}})
  if(NOT TARGET kels_ctx.common.${_ck})
    add_library(kels_ctx.common.${_ck} INTERFACE)
    target_link_libraries(kels_ctx.common.${_ck} INTERFACE kels_options)
    if(_ck STREQUAL "asan")
      # Line tables only (-g1): reports still name file and line, and the sanitizer
      # build, most of the test command's cold build, takes a third less than with -g.
      target_compile_options(kels_ctx.common.${_ck} INTERFACE
        $<$<COMPILE_LANGUAGE:CXX>:-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer
                                  -fno-sanitize-recover=undefined>)
      target_link_options(kels_ctx.common.${_ck} INTERFACE -fsanitize=address,undefined)
    endif()
  endif()
  if(NOT TARGET kels_ctx.family.${_fk})
    add_library(kels_ctx.family.${_fk} INTERFACE)
    target_link_libraries(kels_ctx.family.${_fk} INTERFACE kels_ctx.common.${_ck})
    if(KELS_FAMILY_${_f} STREQUAL "cpu")
      target_compile_definitions(kels_ctx.family.${_fk} INTERFACE KELS_CPU_ONLY=1)
    else()
      target_compile_definitions(kels_ctx.family.${_fk} INTERFACE KELS_GPU=1)
      # The static runtime loads the driver itself at run time, so the program starts
      # (and reports no device) on machines without a GPU driver.
      target_link_libraries(kels_ctx.family.${_fk} INTERFACE CUDA::cudart_static)
    endif()
  endif()
  add_library(kels_ctx.flavour.${_f} INTERFACE)
  target_link_libraries(kels_ctx.flavour.${_f} INTERFACE kels_ctx.family.${_fk})
  if(_f STREQUAL "gpu")
    # forward model selection may run on a device
    target_compile_definitions(kels_ctx.flavour.${_f} INTERFACE KELS_GPU_FORWARD=1)
  endif()
endforeach()

include(KelsTargets)
