# cmake -DSCDOC= -DGZIP= -DSOURCE=page.1.scd -DPAGE=page.1 -P build_page.cmake
# Builds PAGE from its scdoc SOURCE, and PAGE.gz beside it.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE} ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "scdoc ${SOURCE}: ${error}")
endif()
# -n: no name or time stamp in the archive, so builds are reproducible.
execute_process(COMMAND ${GZIP} -9 -n -c ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${PAGE} failed")
endif()
