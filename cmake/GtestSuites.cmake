# fen_gtest_suites(<target> [WORKING_DIRECTORY dir]): one CTest test per
# GoogleTest suite of <target>, listed from the built executable the way
# gtest_discover_tests lists single tests. A test per process paid a console's
# set-up and first-touch page faults for every test (about 0.2 s each, most
# of the test run's time); a suite shares them, and its failures still name
# the failing tests in the output.
set(FEN_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GtestSuitesAdd.cmake)

function(fen_gtest_suites target)
  cmake_parse_arguments(S "" "WORKING_DIRECTORY" "" ${ARGN})
  if(NOT S_WORKING_DIRECTORY)
    set(S_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DOUT=${list_file}
            -DWORKDIR=${S_WORKING_DIRECTORY} -P ${FEN_GTEST_SUITES_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${list_file})
endfunction()
