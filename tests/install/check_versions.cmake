# The library's version is written once (the project's) and every installed
# trace of it must agree: the header's VELK_VERSION_* macros, the shared
# library's file name and SONAME, velk.pc's Version and the CMake package's
# version.
# cmake -DBUILD_DIR= -DWORK_DIR= -DLIBDIR= -DINCLUDEDIR= -DVERSION=x.y.z -P check_versions.cmake
include(${CMAKE_CURRENT_LIST_DIR}/install_components.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
install_components(${BUILD_DIR} ${prefix} runtime development)

# The header: each macro defined once across the installed headers.
file(GLOB headers ${prefix}/${INCLUDEDIR}/*.h)
set(text "")
foreach(header IN LISTS headers)
  file(READ ${header} content)
  string(APPEND text "${content}")
endforeach()
foreach(part MAJOR MINOR PATCH STRING)
  string(REGEX MATCHALL "#define VELK_VERSION_${part} +([0-9]+|\"[^\"\n]*\")" found "${text}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "VELK_VERSION_${part} is defined ${count} times in the installed headers")
  endif()
  string(REGEX REPLACE ".* +\"?([^\"]*)\"?$" "\\1" header_${part} "${found}")
endforeach()
set(header_numbers "${header_MAJOR}.${header_MINOR}.${header_PATCH}")

# The shared library: libvelk.so.<version>, whose SONAME is libvelk.so.<major>.
set(library ${prefix}/${LIBDIR}/libvelk.so.${header_STRING})
if(NOT EXISTS ${library} OR IS_SYMLINK ${library})
  file(GLOB present ${prefix}/${LIBDIR}/libvelk.so*)
  message(FATAL_ERROR "no library file named for version ${header_STRING}; installed: ${present}")
endif()
execute_process(COMMAND readelf -d ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libvelk\\.so\\.([0-9]+)\\]")
  message(FATAL_ERROR "cannot read the SONAME of ${library}")
endif()
set(soname_major "${CMAKE_MATCH_1}")

# velk.pc and the CMake package.
file(STRINGS ${prefix}/${LIBDIR}/pkgconfig/velk.pc pc_version REGEX "^Version:")
string(REGEX REPLACE "^Version: *" "" pc_version "${pc_version}")
include(${prefix}/${LIBDIR}/cmake/Velk/VelkConfigVersion.cmake)

string(CONCAT report "project ${VERSION}; header ${header_numbers} \"${header_STRING}\"; "
  "SONAME major ${soname_major}; velk.pc ${pc_version}; CMake package ${PACKAGE_VERSION}")
foreach(version IN ITEMS "${header_numbers}" "${header_STRING}" "${pc_version}" "${PACKAGE_VERSION}")
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "the versions disagree: ${report}")
  endif()
endforeach()
if(NOT soname_major STREQUAL header_MAJOR)
  message(FATAL_ERROR "the versions disagree: ${report}")
endif()
message(STATUS "${report}")
file(REMOVE_RECURSE ${WORK_DIR})
