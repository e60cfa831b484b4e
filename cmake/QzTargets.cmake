# One static library per source folder: every .cpp file of the folder belongs to it.
#   qz_library(<target> <folder> [DEPS <libs...>])
# A folder without sources yet gives an interface library, so that dependants link already.
function(qz_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest program per test folder, its cases registered with CTest one by one. Every
# suite links the shared test support (tests/support).
#   qz_test_suite(<name> <folder> [DEMO_DATA] [DEPS <libs...>])
# DEMO_DATA: the suite reads the demo data set, which is written before it is built; its folder
# is the compile definition QZ_DEMO_DATA.
function(qz_test_suite name folder)
  cmake_parse_arguments(ARG "DEMO_DATA" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qz_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_DEMO_DATA)
    add_dependencies(${name} demodata)
    target_compile_definitions(${name} PRIVATE QZ_DEMO_DATA="${CMAKE_BINARY_DIR}/data")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 300)
endfunction()

# Every engine library (and through them the platform layers), for programs that use the whole
# engine: the benchmarks and the fuzz targets. A new engine library joins this list.
add_library(qz_engine_all INTERFACE)
target_link_libraries(qz_engine_all INTERFACE qz_engine_core qz_engine_net qz_engine_physics qz_engine_audio
                      qz_engine_input qz_engine_render qz_engine_d3d9 qz_engine_ui qz_engine_main qz_engine_menu)
