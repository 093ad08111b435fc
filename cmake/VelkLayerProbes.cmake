# velk_layer_probes(TEST_PREFIX prefix PROBES LOWER_TARGET:HIGHER_HEADER...):
# proves that a layer cannot see the headers of one above it. Each probe is a
# source of LOWER_TARGET that includes HIGHER_HEADER, built (outside the
# normal build) by a test named TEST_PREFIX.<probe> that passes only when the
# compiler cannot find the header.
function(velk_layer_probes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TEST_PREFIX" "PROBES")
  foreach(probe IN LISTS arg_PROBES)
    string(REPLACE ":" ";" parts ${probe})
    list(GET parts 0 lower)
    list(GET parts 1 header)
    string(MAKE_C_IDENTIFIER "${lower}_${header}" name)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(WRITE ${source} "#include \"${header}\"\n")
    add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(layer_probe_${name} PRIVATE ${lower})
    add_test(NAME ${arg_TEST_PREFIX}.${name}
      COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target layer_probe_${name})
    set_tests_properties(${arg_TEST_PREFIX}.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory" TIMEOUT 120 RESOURCE_LOCK build_tree)
  endforeach()
endfunction()
