# Installs the build component by component and checks the split that
# packages are made from: the runtime component holds what runs (the shared
# library's versioned files, the programs, their desktop entries and icons,
# the emulator), the development component what builds against the library
# (headers, the unversioned link, velk.pc, the CMake package, the library's
# manual page), and no install rule is left outside both.
# cmake -DBUILD_DIR= -DWORK_DIR= -DBINDIR= -DLIBDIR= -DINCLUDEDIR= -DDATADIR=
#       -DVERSION=x.y.z -DSOVERSION=x -DPROGRAMS=a,b -P check_components.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
include(${CMAKE_CURRENT_LIST_DIR}/install_components.cmake)
file(REMOVE_RECURSE ${WORK_DIR})

# fail_unless_all(FILES WHAT PATH...) and fail_if_any(FILES WHAT REGEX...).
function(fail_unless_all files what)
  foreach(path IN LISTS ARGN)
    if(NOT path IN_LIST files)
      message(FATAL_ERROR "the ${what} component lacks ${path}; it holds:\n${files}")
    endif()
  endforeach()
endfunction()
function(fail_if_any files what)
  foreach(pattern IN LISTS ARGN)
    foreach(path IN LISTS files)
      if(path MATCHES "${pattern}")
        message(FATAL_ERROR "the ${what} component holds ${path}")
      endif()
    endforeach()
  endforeach()
endfunction()

install_components(${BUILD_DIR} ${WORK_DIR}/unspecified Unspecified)
installed_files(${WORK_DIR}/unspecified unspecified)
if(unspecified)
  message(FATAL_ERROR "installed without a component (runtime or development):\n${unspecified}")
endif()

install_components(${BUILD_DIR} ${WORK_DIR}/runtime runtime)
installed_files(${WORK_DIR}/runtime runtime)
set(expected ${BINDIR}/velk-emulator ${LIBDIR}/libvelk.so.${VERSION} ${LIBDIR}/libvelk.so.${SOVERSION})
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  list(APPEND expected ${BINDIR}/${program} ${DATADIR}/applications/${program}.desktop
       ${DATADIR}/icons/hicolor/48x48/apps/${program}.png)
endforeach()
fail_unless_all("${runtime}" runtime ${expected})
fail_if_any("${runtime}" runtime "^${INCLUDEDIR}/" "/pkgconfig/" "/cmake/" "^${LIBDIR}/libvelk\\.so$")

install_components(${BUILD_DIR} ${WORK_DIR}/development development)
installed_files(${WORK_DIR}/development development)
fail_unless_all("${development}" development
  ${INCLUDEDIR}/velk_api.h ${INCLUDEDIR}/velk_version.h ${LIBDIR}/libvelk.so ${LIBDIR}/pkgconfig/velk.pc
  ${LIBDIR}/cmake/Velk/VelkConfig.cmake ${LIBDIR}/cmake/Velk/VelkConfigVersion.cmake
  ${LIBDIR}/cmake/Velk/VelkTargets.cmake ${DATADIR}/man/man3/libvelk.3.gz)
fail_if_any("${development}" development "^${BINDIR}/" "^${DATADIR}/(applications|icons|man/man1)/" "libvelk\\.so\\.")
file(REMOVE_RECURSE ${WORK_DIR})
