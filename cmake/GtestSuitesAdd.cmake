# Writes OUT: an add_test per suite that EXE lists, run in WORKDIR.
execute_process(COMMAND ${EXE} --gtest_list_tests WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(out "")
foreach(line IN LISTS lines)
  # Suites start in the first column and end with a dot; "  # TypeParam ..."
  # comments follow parameterised names.
  if(line MATCHES "^([A-Za-z_0-9/]+)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND out "add_test([=[${suite}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n")
    string(APPEND out "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=])\n")
  endif()
endforeach()
file(WRITE ${OUT} "${out}")
