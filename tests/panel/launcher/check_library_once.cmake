# The library is in velkpanel's process once, the launcher's: the program's
# part calls the VELK_* functions the launcher exports and holds none of its
# own, not even hidden ones (a second copy would have its own state).
# cmake -DPART=velkpanel-program.so -P check_library_once.cmake
foreach(kind defined undefined)
  execute_process(COMMAND nm --${kind}-only ${PART} OUTPUT_VARIABLE ${kind} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${PART}")
  endif()
endforeach()
if(defined MATCHES "[^\n]* VELK_[A-Za-z]+")
  message(FATAL_ERROR "the program's part holds the library's code: ${CMAKE_MATCH_0}")
endif()
if(NOT undefined MATCHES " U VELK_[A-Za-z]+")
  message(FATAL_ERROR "the program's part calls no VELK_* function: is it built from the panel?")
endif()
