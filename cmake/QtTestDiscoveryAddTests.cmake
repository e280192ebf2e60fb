# Run by ctest (through TEST_INCLUDE_FILES, see QtTestDiscovery.cmake) with
# the ZORVIK_QT_TESTS_* variables of one suite set: lists the executable's
# test functions into ZORVIK_QT_TESTS_LIST_FILE when that is missing or older
# than the executable or the suite's settings, and adds its entries.

function(zorvik_qt_tests_quoted out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

function(zorvik_qt_tests_write_list)
  set(exe "${ZORVIK_QT_TESTS_EXECUTABLE}")
  set(name "${ZORVIK_QT_TESTS_NAME}")
  if(NOT EXISTS "${exe}")
    # Not built (yet): an entry that says so instead of silently no tests.
    file(WRITE "${ZORVIK_QT_TESTS_LIST_FILE}"
      "add_test([==[${name}.NOT_BUILT]==] [==[${exe}]==])\n"
      "set_tests_properties([==[${name}.NOT_BUILT]==] PROPERTIES LABELS [==[${ZORVIK_QT_TESTS_LABELS}]==])\n")
    return()
  endif()
  execute_process(
    COMMAND "${ZORVIK_QT_TESTS_CMAKE}" -E env ${ZORVIK_QT_TESTS_ENVIRONMENT} "${exe}" -functions
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${exe} -functions ended with ${status}:\n${listing}\n${errors}")
  endif()

  string(REPLACE "\n" ";" lines "${listing}")
  set(functions)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
      list(APPEND functions "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT functions)
    message(FATAL_ERROR "${exe} -functions named no test function:\n${listing}\n${errors}")
  endif()

  set(properties "TIMEOUT [==[${ZORVIK_QT_TESTS_TIMEOUT}]==] LABELS [==[${ZORVIK_QT_TESTS_LABELS}]==]")
  if(ZORVIK_QT_TESTS_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${ZORVIK_QT_TESTS_ENVIRONMENT}]==]")
  endif()
  if(ZORVIK_QT_TESTS_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK [==[${ZORVIK_QT_TESTS_RESOURCE_LOCK}]==]")
  endif()
  if(ZORVIK_QT_TESTS_RUN_SERIAL)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  set(content "")
  foreach(function IN LISTS functions)
    set(test "${name}.${function}")
    string(APPEND content
      "add_test([==[${test}]==] [==[${exe}]==] [==[${function}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES ${properties})\n")
  endforeach()
  file(WRITE "${ZORVIK_QT_TESTS_LIST_FILE}" "${content}")
endfunction()

if(NOT EXISTS "${ZORVIK_QT_TESTS_LIST_FILE}"
   OR "${ZORVIK_QT_TESTS_EXECUTABLE}" IS_NEWER_THAN "${ZORVIK_QT_TESTS_LIST_FILE}"
   OR "${ZORVIK_QT_TESTS_SETTINGS_FILE}" IS_NEWER_THAN "${ZORVIK_QT_TESTS_LIST_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${ZORVIK_QT_TESTS_LIST_FILE}")
  zorvik_qt_tests_write_list()
endif()
include("${ZORVIK_QT_TESTS_LIST_FILE}")
