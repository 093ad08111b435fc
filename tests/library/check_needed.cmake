# Fails unless the shared library BINARY needs the C library alone (libc and
# the dynamic loader, which is glibc too): a C library that pulled in the
# C++ runtime would load it into every C program that links it.
# cmake -DBINARY=path -P check_needed.cmake
execute_process(COMMAND readelf -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${BINARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" needed "${entry}")
  if(NOT needed MATCHES "^(libc\\.so\\.[0-9]+|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)$")
    message(FATAL_ERROR "${BINARY} needs ${needed}, beyond the C library")
  endif()
  message(STATUS "needs ${needed}")
endforeach()
