# velkpanel copied somewhere without its program's part: it says so and
# fails, with nothing else run.
# cmake -DPROGRAM=path -DWORK_DIR=scratch -P check_launcher_alone.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${PROGRAM} DESTINATION ${WORK_DIR}/bin)
execute_process(COMMAND ${WORK_DIR}/bin/velkpanel --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, got ${rc}: ${out}${err}")
endif()
if(NOT out STREQUAL "" OR NOT err MATCHES "^velkpanel: the program's part cannot be loaded: [^\n]*velkpanel-program\\.so[^\n]*\n$")
  message(FATAL_ERROR "unexpected output:\n${out}${err}")
endif()
