# Driven by ctest: install the library (its runtime and development
# components), then configure and build the consumer project.
include(${CMAKE_CURRENT_LIST_DIR}/install_components.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
install_components(${BUILD_DIR} ${prefix} runtime development)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer configure failed:\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer build failed:\n${out}\n${err}")
endif()
# Both consumers run and find the library's entry points; with no board they
# report the missing device.
foreach(program by_cmake_package by_pkg_config)
  execute_process(COMMAND ${WORK_DIR}/consumer/${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "status 1")
    message(FATAL_ERROR "${program} did not run as expected (${rc}): ${out}")
  endif()
endforeach()
