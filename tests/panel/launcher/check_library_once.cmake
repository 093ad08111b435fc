# The library is in velkpanel's process once, the launcher's: the program's
# part calls the VELK_* functions the launcher exports and holds none of its
# own, not even hidden ones (a second copy would have its own state).
# cmake -DPART=velkpanel-program.so -P check_library_once.cmake
execute_process(COMMAND nm ${PART} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PART}")
endif()
string(REGEX MATCHALL "[^\n]*VELK_[A-Za-z]+\n" velk_lines "${symbols}")
set(called 0)
foreach(line IN LISTS velk_lines)
  if(line MATCHES "^ +U VELK_[A-Za-z]+\n$")
    math(EXPR called "${called} + 1")
  else()
    string(STRIP "${line}" line)
    message(FATAL_ERROR "the program's part holds the library's code: ${line}")
  endif()
endforeach()
if(called EQUAL 0)
  message(FATAL_ERROR "the program's part calls no VELK_* function: is it built from the panel?")
endif()
