# install_components(BUILD_DIR PREFIX COMPONENT...): installs each named
# component of the build into PREFIX, as a package of that component would.
function(install_components build_dir prefix)
  foreach(component IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${build_dir} --prefix ${prefix} --component ${component}
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "installing the ${component} component failed:\n${err}")
    endif()
  endforeach()
endfunction()

# installed_files(PREFIX VAR): every file and symbolic link below PREFIX,
# relative to it, sorted.
function(installed_files prefix var)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()
