# cmake -DGROFF= -DPAGES=a.1;b.1 -P check_pages.cmake
# Formats each page as man(1) would, with every warning on: any warning fails.
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${page}
    RESULT_VARIABLE rc ERROR_VARIABLE warnings)
  if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page}: groff exit ${rc}\n${warnings}")
  endif()
  message(STATUS "${page}: renders cleanly")
endforeach()
