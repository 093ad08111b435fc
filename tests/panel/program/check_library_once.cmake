# The library is in velkpanel's process once: the program carries its code
# (each of the 27 VELK_* functions once, the one it exports) and loads no
# libvelk beside it, whose functions would have their own state.
# cmake -DPROGRAM=velkpanel -P check_library_once.cmake
execute_process(COMMAND nm --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_rc)
execute_process(COMMAND objdump -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE objdump_rc)
if(NOT nm_rc EQUAL 0 OR NOT objdump_rc EQUAL 0)
  message(FATAL_ERROR "nm or objdump failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]* VELK_[A-Za-z]+\n" definitions "${symbols}")
list(LENGTH definitions count)
string(REGEX MATCHALL " T VELK_[A-Za-z]+\n" exported "${symbols}")
list(REMOVE_DUPLICATES exported)
list(LENGTH exported distinct)
if(NOT count EQUAL 27 OR NOT distinct EQUAL 27)
  string(JOIN "" found ${definitions})
  message(FATAL_ERROR "expected the 27 VELK_* functions once each, found:\n${found}")
endif()
if(headers MATCHES "NEEDED +libvelk[^\n]*")
  message(FATAL_ERROR "velkpanel loads the shared library too: ${CMAKE_MATCH_0}")
endif()
