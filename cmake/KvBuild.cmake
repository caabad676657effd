# Shared build settings and the helpers every folder uses.

set(KV_WARNINGS -Wall -Wextra)
if(KV_WERROR)
  list(APPEND KV_WARNINGS -Werror)
endif()

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KV_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link the fuzzer's main.
  # Undefined behaviour ends the run like a crash: a finding must fail it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kv_library(NAME DEPS <targets...> [PRIVATE_DEPS <targets...>])
# One static library per folder of src/; its sources are the folder's *.cpp files
# (sub-folders are separate libraries). Headers are included as "folder/file.h".
function(kv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kv_test_suite(NAME DEPS <targets...>)
# One test program per folder of tests/, made of its *_test.cpp files; each test case
# becomes one ctest test with a timeout.
function(kv_test_suite name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;EXTRA_SOURCES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${_sources} ${ARG_EXTRA_SOURCES})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_testsupport GTest::gtest_main GTest::gmock)
  # Tests find their data through KV_TEST_DATA_DIR (compiled in) and the programs of their
  # own build through the KV_BUILD_DIR environment variable.
  target_compile_definitions(${name} PRIVATE KV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "KV_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# kv_display_test_suite(NAME DEPS <targets...>)
# Tests that need a display (windows, keys, the mouse): the folder's display/*_test.cpp
# files as one program, registered as one ctest test that runs under a virtual X server of
# its own (when xvfb-run is there) and drives input with xdotool.
function(kv_display_test_suite name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB _display_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/display/*_test.cpp)
  add_executable(${name} ${_display_tests})
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_testsupport GTest::gtest_main)
  find_program(KV_XVFB_RUN xvfb-run)
  find_program(KV_XDOTOOL xdotool)
  if(KV_XVFB_RUN)
    # -noreset: each test connects afresh, and a server that resets when its last client
    # leaves refuses the next connection for a moment.
    add_test(NAME ${name}
             COMMAND ${KV_XVFB_RUN} -a -s "-screen 0 1920x1080x24 -noreset" $<TARGET_FILE:${name}>)
    # The suppressions cover what SDL and Mesa leak inside their own libraries.
    set_tests_properties(${name} PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "KV_BUILD_DIR=${PROJECT_BINARY_DIR};KV_XDOTOOL=${KV_XDOTOOL};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp")
    if(KV_SANITIZE)
      # The GL driver keeps a few blocks that it allocated from a library it has unloaded
      # by the time the leak check runs: no suppression can name them, and a program with a
      # window cannot tell them from ours. Our code's leaks are checked by the unit tests.
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
  else()
    message(STATUS "xvfb-run not found: ${name} is not registered")
  endif()
endfunction()

# kv_fuzzer(NAME SOURCE DEPS <targets...>)
function(kv_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
