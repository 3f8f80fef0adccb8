# Libraries, programs and tests of every flavour this configure builds (KelsFlavour.cmake).
#
# WHERE A NEW SOURCE GOES. Each CMakeLists.txt lists its sources in up to three lists:
#   SOURCES         the default: compiled once and shared by every flavour. Put a new
#                   source here. If it reads the build family, even through a header,
#                   it does not compile here ("reads the build family" error) or the
#                   configure stops: move it to FAMILY_SOURCES then.
#   FAMILY_SOURCES  sources that read the build family (they include
#                   base/BuildFamily.h, directly or through a header): compiled once
#                   for the cpu family and once for the gpu family.
#   FLAVOUR_SOURCES sources that read the flavour itself (KELS_GPU_FORWARD): compiled
#                   for each flavour.
# CPU_SOURCES and GPU_SOURCES name sources that only one family builds (the CUDA
# back end, its stand-in without CUDA); both are compiled per family.
# DEVICE_FORWARD_SOURCES are built only by the flavour whose forward selection may run on
# a device (gpu), HOST_FORWARD_SOURCES by every other flavour; both per flavour.
#
#   kels_add_library(kels_<folder> SOURCES ... [FAMILY_SOURCES ...] [FLAVOUR_SOURCES ...]
#                    [CPU_SOURCES ...] [GPU_SOURCES ...]
#                    [DEVICE_FORWARD_SOURCES ...] [HOST_FORWARD_SOURCES ...] [DEPS kels_... ] [LIBS external...]
#                    [INCLUDES dirs...])
#   kels_add_executable(name SOURCES ... [same lists] DEPS ... [LIBS ...] [INCLUDES ...]
#                       [DEFINES ...] [OPTIONS ...] [RUNS MACRO=program ...] [FLAVOURS ...])
#   kels_add_test(name SOURCES ... [FAMILY_SOURCES ...] DEPS ... [LABELS unit|e2e]
#                 [RUNS MACRO=program ...] ...)
# DEPS name this project's libraries and programs by their plain names (kels_snp);
# each flavour links its own. LIBS are outside libraries (Boost::headers).
# RUNS KELS_BINARY=Kels compiles the sources with KELS_BINARY set to the path of the
# flavour's Kels (so per flavour) and builds Kels first; a program not built is left out.
# Programs build for every flavour but asan; FLAVOURS chooses others. Tests build for
# every flavour; the sanitizer flavour builds only the unit tests (LABELS unit, the
# default) and the input fuzz test.

set(_kels_lists SOURCES FAMILY_SOURCES FLAVOUR_SOURCES CPU_SOURCES GPU_SOURCES DEVICE_FORWARD_SOURCES
                HOST_FORWARD_SOURCES)
set(_kels_keywords ${_kels_lists} DEPS LIBS INCLUDES DEFINES OPTIONS RUNS FLAVOURS LABELS)

# kels_name(<out> <name> <flavour>): the target of <name> in <flavour>.
function(kels_name out name flavour)
  if(KELS_SUFFIXED)
    set(${out} ${name}.${flavour} PARENT_SCOPE)
  else()
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

# kels_defined(<out> <name>): whether <name> was made by the functions below.
function(kels_defined out name)
  get_property(_names GLOBAL PROPERTY KELS_NAMES)
  if(name IN_LIST _names)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(_kels_names out flavour)
  set(_r "")
  foreach(_n IN LISTS ARGN)
    # every target already has its flavour's context
    if(_n STREQUAL "kels_flavour" OR _n STREQUAL "kels_options")
      continue()
    endif()
    kels_defined(_ours ${_n})
    if(TARGET ${_n} AND NOT _ours)
      # a target of no flavour (an interface library of its own)
      list(APPEND _r ${_n})
      continue()
    endif()
    kels_name(_t ${_n} ${flavour})
    list(APPEND _r ${_t})
  endforeach()
  set(${out} ${_r} PARENT_SCOPE)
endfunction()

# A source in SOURCES must not name the family switches itself (a header that reads
# them includes base/BuildFamily.h, which stops a compile without a family).
function(_kels_check_common name)
  foreach(_s IN LISTS ARGN)
    get_filename_component(_p ${_s} ABSOLUTE)
    file(STRINGS ${_p} _hits REGEX "KELS_CPU_ONLY|KELS_GPU|base/BuildFamily\\.h")
    if(_hits)
      message(FATAL_ERROR "${name}: ${_s} reads the build family: list it under FAMILY_SOURCES")
    endif()
  endforeach()
endfunction()

# _kels_objects(<out> <name> <flavour> <parsed prefix>): the object libraries of <name>
# that <flavour> uses, each made once for every flavour that shares it.
function(_kels_objects out name flavour p)
  set(_ck ${KELS_COMMON_KEY_${flavour}})
  set(_fk ${KELS_FAMILY_KEY_${flavour}})
  set(_family ${${p}_FAMILY_SOURCES})
  if(KELS_FAMILY_${flavour} STREQUAL "cpu")
    list(APPEND _family ${${p}_CPU_SOURCES})
  else()
    list(APPEND _family ${${p}_GPU_SOURCES})
  endif()
  set(_flavour ${${p}_FLAVOUR_SOURCES})
  if(flavour STREQUAL "gpu")
    list(APPEND _flavour ${${p}_DEVICE_FORWARD_SOURCES})
  else()
    list(APPEND _flavour ${${p}_HOST_FORWARD_SOURCES})
  endif()
  set(_common ${${p}_SOURCES})
  # programs a source runs are compiled into it, so such sources are the flavour's own
  set(_defines "")
  foreach(_run IN LISTS ${p}_RUNS)
    string(REGEX MATCH "^([A-Za-z_0-9]+)=(.+)$" _m ${_run})
    if(NOT _m)
      message(FATAL_ERROR "${name}: RUNS takes MACRO=program, not '${_run}'")
    endif()
    set(_macro ${CMAKE_MATCH_1})
    set(_prog ${CMAKE_MATCH_2})
    kels_defined(_has ${_prog})
    if(_has)
      kels_name(_pt ${_prog} ${flavour})
      list(APPEND _defines "${_macro}=\"$<TARGET_FILE:${_pt}>\"")
    endif()
  endforeach()
  if(${p}_RUNS)
    list(APPEND _flavour ${_common} ${_family})
    set(_common "")
    set(_family "")
  endif()
  _kels_check_common(${name} ${_common})

  set(_r "")
  foreach(_level common family flavour)
    if(_level STREQUAL "common")
      set(_key ${_ck})
    elseif(_level STREQUAL "family")
      set(_key ${_fk})
    else()
      set(_key ${flavour})
    endif()
    set(_o ${name}.${_level}.${_key})
    if(NOT _${_level})
      continue()
    endif()
    if(NOT TARGET ${_o})
      add_library(${_o} OBJECT ${_${_level}})
      target_link_libraries(${_o} PRIVATE kels_ctx.${_level}.${_key} ${${p}_LIBS})
      target_include_directories(${_o} PRIVATE ${${p}_INCLUDES})
      target_compile_definitions(${_o} PRIVATE ${${p}_DEFINES})
      target_compile_options(${_o} PRIVATE ${${p}_OPTIONS})
      if(_level STREQUAL "flavour")
        target_compile_definitions(${_o} PRIVATE ${_defines})
      endif()
    endif()
    list(APPEND _r ${_o})
  endforeach()
  set(${out} ${_r} PARENT_SCOPE)
endfunction()

# Links a flavour's target: its objects, its flavour's context, its DEPS and LIBS.
function(_kels_link t flavour objs p)
  foreach(_o IN LISTS objs)
    target_sources(${t} PRIVATE $<TARGET_OBJECTS:${_o}>)
  endforeach()
  _kels_names(_deps ${flavour} ${${p}_DEPS})
  set_target_properties(${t} PROPERTIES LINKER_LANGUAGE CXX)
  foreach(_run IN LISTS ${p}_RUNS)
    string(REGEX REPLACE "^[^=]*=" "" _prog ${_run})
    kels_defined(_has ${_prog})
    if(_has)
      kels_name(_pt ${_prog} ${flavour})
      add_dependencies(${t} ${_pt})
    endif()
  endforeach()
  target_link_libraries(${t} PUBLIC kels_ctx.flavour.${flavour} ${_deps} ${${p}_LIBS})
endfunction()

function(kels_add_library name)
  cmake_parse_arguments(ARG "" "" "${_kels_keywords}" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KELS_NAMES ${name})
  foreach(_f IN LISTS KELS_VARIANTS)
    _kels_objects(_objs ${name} ${_f} ARG)
    kels_name(_t ${name} ${_f})
    add_library(${_t} STATIC)
    _kels_link(${_t} ${_f} "${_objs}" ARG)
    target_include_directories(${_t} INTERFACE ${ARG_INCLUDES})
  endforeach()
endfunction()

# Makes the program <name> of each flavour in <flavours>; sets <out> to the targets.
function(_kels_add_program out name flavours p)
  set(_made "")
  foreach(_f IN LISTS flavours)
    _kels_objects(_objs ${name} ${_f} ${p})
    kels_name(_t ${name} ${_f})
    add_executable(${_t})
    _kels_link(${_t} ${_f} "${_objs}" ${p})
    if(KELS_SUFFIXED)
      file(RELATIVE_PATH _rel ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
      set_target_properties(${_t} PROPERTIES OUTPUT_NAME ${name}
                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${_f}/${_rel})
    endif()
    list(APPEND _made ${_f})
  endforeach()
  set(${out} ${_made} PARENT_SCOPE)
endfunction()

function(kels_add_executable name)
  cmake_parse_arguments(ARG "" "" "${_kels_keywords}" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KELS_NAMES ${name})
  if(ARG_FLAVOURS)
    set(_flavours "")
    foreach(_f IN LISTS ARG_FLAVOURS)
      if(_f IN_LIST KELS_VARIANTS)
        list(APPEND _flavours ${_f})
      endif()
    endforeach()
  else()
    set(_flavours ${KELS_VARIANTS})
    list(REMOVE_ITEM _flavours asan)
  endif()
  _kels_add_program(_made ${name} "${_flavours}" ARG)
endfunction()

function(kels_add_test name)
  cmake_parse_arguments(ARG "" "" "${_kels_keywords}" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KELS_NAMES ${name})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(_flavours ${KELS_VARIANTS})
  if(NOT "unit" IN_LIST ARG_LABELS)
    list(REMOVE_ITEM _flavours asan)
  endif()
  list(APPEND ARG_LIBS GTest::gtest GTest::gtest_main)
  list(APPEND ARG_INCLUDES ${PROJECT_SOURCE_DIR}/tests)
  list(APPEND ARG_DEFINES KELS_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
                          KELS_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  _kels_add_program(_made ${name} "${_flavours}" ARG)
  foreach(_f IN LISTS _made)
    kels_name(_t ${name} ${_f})
    # linked as objects, not from an archive: the private temporary folder is a static
    # object that nothing refers to
    target_sources(${_t} PRIVATE $<TARGET_OBJECTS:kels_test_support.common.${KELS_COMMON_KEY_${_f}}>)
    set(_prefix "")
    if(KELS_SUFFIXED)
      set(_prefix "${_f}/")
    endif()
    # ctest takes the names the suites give their cases, not a dump of each parameter's
    # bytes; with several flavours each name starts with its flavour (ctest -R '^gpu/').
    gtest_discover_tests(${_t} NO_PRETTY_VALUES TEST_PREFIX "${_prefix}"
                         PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
