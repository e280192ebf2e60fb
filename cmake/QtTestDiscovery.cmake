# One ctest entry per Qt Test function, as gtest_discover_tests does for
# GoogleTest: when ctest runs, the executable lists its functions
# (`-functions`) and every function becomes a test that runs `exe function`
# (a data-driven function with all its rows). The list is made again only
# when the executable or these settings are newer than it.
#
#   zorvik_add_qt_tests(TARGET
#     NAME <area>.<Suite>            the entries are <area>.<Suite>.<function>
#     TIMEOUT <seconds>              of each function
#     LABELS <label>...              see tests/README.md
#     [ENVIRONMENT <VAR=value>...]   for the listing and for every function
#     [RESOURCE_LOCK <name>...]
#     [RUN_SERIAL])
#
# A cross-compiled executable cannot be run to list its functions: there
# the suite stays one entry, <area>.<Suite>, that runs all of them.
set(ZORVIK_QT_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QtTestDiscoveryAddTests.cmake)

function(zorvik_add_qt_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "NAME;TIMEOUT"
                        "LABELS;ENVIRONMENT;RESOURCE_LOCK")
  if(NOT arg_NAME OR NOT arg_TIMEOUT OR NOT arg_LABELS)
    message(FATAL_ERROR "zorvik_add_qt_tests(${target}): NAME, TIMEOUT and LABELS are needed")
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${arg_NAME} COMMAND ${target})
    # Each property on its own: a list value (labels, variables) would be
    # split into arguments of set_tests_properties.
    set_property(TEST ${arg_NAME} PROPERTY TIMEOUT ${arg_TIMEOUT})
    set_property(TEST ${arg_NAME} PROPERTY LABELS ${arg_LABELS})
    if(arg_ENVIRONMENT)
      set_property(TEST ${arg_NAME} PROPERTY ENVIRONMENT ${arg_ENVIRONMENT})
    endif()
    if(arg_RESOURCE_LOCK)
      set_property(TEST ${arg_NAME} PROPERTY RESOURCE_LOCK ${arg_RESOURCE_LOCK})
    endif()
    if(arg_RUN_SERIAL)
      set_property(TEST ${arg_NAME} PROPERTY RUN_SERIAL TRUE)
    endif()
    return()
  endif()

  # Read by QtTestDiscoveryAddTests.cmake when ctest runs.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}_include.cmake)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}_tests.cmake)
  string(CONCAT content
    "set(ZORVIK_QT_TESTS_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
    "set(ZORVIK_QT_TESTS_NAME [==[${arg_NAME}]==])\n"
    "set(ZORVIK_QT_TESTS_TIMEOUT [==[${arg_TIMEOUT}]==])\n"
    "set(ZORVIK_QT_TESTS_LABELS [==[${arg_LABELS}]==])\n"
    "set(ZORVIK_QT_TESTS_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])\n"
    "set(ZORVIK_QT_TESTS_RESOURCE_LOCK [==[${arg_RESOURCE_LOCK}]==])\n"
    "set(ZORVIK_QT_TESTS_RUN_SERIAL [==[${arg_RUN_SERIAL}]==])\n"
    "set(ZORVIK_QT_TESTS_LIST_FILE [==[${list_file}]==])\n"
    "set(ZORVIK_QT_TESTS_SETTINGS_FILE [==[${include_file}]==])\n"
    "set(ZORVIK_QT_TESTS_CMAKE [==[${CMAKE_COMMAND}]==])\n"
    "include([==[${ZORVIK_QT_TESTS_SCRIPT}]==])\n")
  file(GENERATE OUTPUT ${include_file} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
