# velk_layer_probes(PREFIX LOWER_TARGET:HIGHER_HEADER...): each layer sees
# only its own headers and those of the layers below it, so a source of a
# lower layer that includes a header of a higher one (or of a layer beside
# it) does not compile. Each pair is such a source, built outside the normal
# build by the test PREFIX.<lower target>_<header>, which passes only when
# the compiler cannot find the header.
function(velk_layer_probes prefix)
  foreach(probe IN LISTS ARGN)
    string(REPLACE ":" ";" parts ${probe})
    list(GET parts 0 lower)
    list(GET parts 1 header)
    string(MAKE_C_IDENTIFIER "${lower}_${header}" name)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(WRITE ${source} "#include \"${header}\"\n")
    add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(layer_probe_${name} PRIVATE ${lower})
    add_test(NAME ${prefix}.${name}
      COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target layer_probe_${name})
    set_tests_properties(${prefix}.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory" TIMEOUT 120 RESOURCE_LOCK build_tree)
  endforeach()
endfunction()
