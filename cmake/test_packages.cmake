# The packages of the tests and benchmarks. A plain build that lacks one
# leaves out what needs it, with one line saying how to get it; the test
# command sets WM_REQUIRE_TEST_PACKAGES, which makes a missing one an error.

function(wm_left_out what package debian_packages)
  set(remedy "on Debian: apt-get install ${debian_packages}; ./test.sh installs all that the tests need")
  if(WM_REQUIRE_TEST_PACKAGES)
    message(FATAL_ERROR "${package} not found, which the ${what} need (${remedy})")
  endif()
  message(NOTICE "The ${what} are left out: ${package} not found (${remedy})")
endfunction()

find_package(GTest QUIET)
if(NOT TARGET GTest::gmock)
  set(GTest_FOUND FALSE)
  wm_left_out("tests" "GoogleTest with GoogleMock" "libgtest-dev libgmock-dev")
endif()

if(GTest_FOUND AND WM_E2E AND NOT WM_SANITIZE)
  find_library(VTERM_LIBRARY vterm)
  if(NOT VTERM_LIBRARY)
    wm_left_out("end-to-end tests" "libvterm" "libvterm-dev")
  endif()
endif()

if(WM_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    wm_left_out("benchmarks" "Google Benchmark" "libbenchmark-dev")
  endif()
endif()
