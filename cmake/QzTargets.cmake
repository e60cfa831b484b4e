include(${CMAKE_CURRENT_LIST_DIR}/QzUnitySkips.cmake)

# Marks the files of <folder> that stay out of its unity batches (QzUnitySkips.cmake).
function(qz_unity_skips folder)
  string(REPLACE "/" "_" key "${folder}")
  foreach(file IN LISTS QZ_UNITY_SKIP_${key})
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${folder}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# One static library per source folder: every .cpp file of the folder belongs to it.
#   qz_library(<target> <folder> [DEPS <libs...>])
# A folder without sources yet gives an interface library, so that dependants link already.
function(qz_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    qz_unity_skips(${folder})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest program per test folder, registered with CTest one entry per test suite (see
# QzTestGroups.cmake). Every suite links the shared test support (tests/support).
#   qz_test_suite(<name> <folder> [DEMO_DATA] [OWN_PROCESS <patterns...>] [LONG <patterns...>]
#                 [ONE_AT_A_TIME <patterns...>] [TWO_PROGRAMS <patterns...>] [DEPS <libs...>])
# DEMO_DATA: the suite reads the demo data set, which is written before it is built; its folder
# is the compile definition QZ_DEMO_DATA.
# OWN_PROCESS: tests ("Suite.Test", "Suite.*") that need a fresh process each; say why where the
# suite is declared.
# LONG: tests that take tens of seconds each (the real program played as its own process, long
# replays): each gets an entry of its own, which CTest starts before the short ones, so that on a
# machine with few cores they run beside the rest instead of after it.
# ONE_AT_A_TIME: tests whose entries must not run at the same time as each other (they take the
# same fixed network port); say why where the suite is declared.
# TWO_PROGRAMS: tests that run two programs side by side (a host and a guest): CTest counts each
# as two of its parallel slots, so a machine with few cores is not shared by three programs more.
function(qz_test_suite name folder)
  cmake_parse_arguments(ARG "DEMO_DATA" "" "DEPS;OWN_PROCESS;LONG;ONE_AT_A_TIME;TWO_PROGRAMS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  qz_unity_skips(${folder})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qz_test_support qz_test_main GTest::gtest GTest::gmock)
  # In the sanitizer build the suites' own files, mostly assertion macros around calls into the
  # libraries, compile unoptimised and without the fuzzer's coverage: they build in less than half
  # the time, and the tests run at the libraries' speed, which keep the build's optimisation.
  if(QZ_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
    if(QZ_FUZZ)
      target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
  endif()
  if(ARG_DEMO_DATA)
    add_dependencies(${name} demodata)
    target_compile_definitions(${name} PRIVATE QZ_DEMO_DATA="${CMAKE_BINARY_DIR}/data")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(QZ_GT_EXE \"$<TARGET_FILE:${name}>\")
set(QZ_GT_NAME \"${name}\")
set(QZ_GT_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(QZ_GT_TIMEOUT 900)
set(QZ_GT_OWN \"${ARG_OWN_PROCESS}\")
set(QZ_GT_LONG \"${ARG_LONG}\")
set(QZ_GT_ONE_AT_A_TIME \"${ARG_ONE_AT_A_TIME}\")
set(QZ_GT_TWO_PROGRAMS \"${ARG_TWO_PROGRAMS}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/QzTestGroups.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Every engine library (and through them the platform layers), for programs that use the whole
# engine: the benchmarks and the fuzz targets. A new engine library joins this list.
add_library(qz_engine_all INTERFACE)
target_link_libraries(qz_engine_all INTERFACE qz_engine_core qz_engine_net qz_engine_physics qz_engine_audio
                      qz_engine_input qz_engine_render qz_engine_d3d9 qz_engine_ui qz_engine_main qz_engine_menu)
