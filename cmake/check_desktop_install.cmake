# Installs one program's part of the build into a scratch prefix and checks
# that a desktop finds it: the program (which runs from there), its desktop
# entry (naming the program and its icon) and the icon theme's PNGs at their
# sizes.
# cmake -DINSTALL_SCRIPT=<dir>/cmake_install.cmake -DPROGRAM=name -DTITLE=Name
#       -DPREFIX=scratch -P check_desktop_install.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} -DCMAKE_INSTALL_PREFIX=${PREFIX} -P ${INSTALL_SCRIPT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing failed")
endif()
foreach(path bin/${PROGRAM} share/applications/${PROGRAM}.desktop)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
# The installed program runs from where it was installed.
execute_process(COMMAND ${PREFIX}/bin/${PROGRAM} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed ${PROGRAM} does not run: ${out}")
endif()
file(STRINGS ${PREFIX}/share/applications/${PROGRAM}.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=${TITLE}" "Exec=${PROGRAM}" "Icon=${PROGRAM}")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
foreach(size 16 22 24 32 48 64 128 256)
  set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${PROGRAM}.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "no ${size}x${size} icon")
  endif()
  # A PNG of that size: the IHDR chunk holds width and height.
  file(READ ${icon} header LIMIT 24 HEX)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${header}" 32 16 dimensions)
  string(REGEX REPLACE "^0x" "" hex "${expected}")
  string(LENGTH "${hex}" length)
  math(EXPR pad "8 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  if(NOT dimensions STREQUAL "${zeros}${hex}${zeros}${hex}" OR NOT header MATCHES "^89504e470d0a1a0a")
    message(FATAL_ERROR "${icon} is not a ${size}x${size} PNG (${header})")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
