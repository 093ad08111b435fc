# Fails unless the dynamic symbol table of BINARY (the library or a program)
# defines exactly the 27 VELK_* functions and nothing else. A program may
# also hold copies of another library's versioned data (copy relocations,
# such as __libc_single_threaded@GLIBC_2.32), and a sanitized build the
# sanitizer runtime's own variables: those are not its exports.
# cmake -DBINARY=path -P check_exports.cmake
execute_process(COMMAND nm -D --defined-only ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${BINARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(api 0)
foreach(line IN LISTS lines)
  if(line MATCHES " T VELK_[A-Za-z]+$")
    math(EXPR api "${api} + 1")
  elseif(line MATCHES " [BDV] [A-Za-z_][A-Za-z0-9_]*@[A-Z_]+[0-9.]*$")
    # a copy relocation
  elseif(line MATCHES " [BD] __(asan|ubsan|lsan|tsan|sanitizer)_[A-Za-z0-9_]+$")
    # the sanitizer runtime's
  else()
    message(FATAL_ERROR "exported symbol outside the API: ${line}")
  endif()
endforeach()
if(NOT api EQUAL 27)
  message(FATAL_ERROR "expected 27 VELK_* functions, found ${api}")
endif()
