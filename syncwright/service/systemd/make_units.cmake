# Run when installing: writes the units into MADE_DIR with the program's
# path and the examples' directory below the prefix being installed to, and
# installs them into UNIT_DIR (the drop-in among the examples).
# Set by the caller: SOURCE_DIR, MADE_DIR, LIBEXECDIR, EXAMPLES_DIR, UNIT_DIR.
foreach(dir LIBEXECDIR EXAMPLES_DIR UNIT_DIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(${dir}_FULL "${${dir}}")
  else()
    set(${dir}_FULL "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(SYNCWRIGHT "${LIBEXECDIR_FULL}/syncwright-headless")
set(EXAMPLES_DIR "${EXAMPLES_DIR_FULL}")
foreach(unit syncwright syncwright-step)
  configure_file("${SOURCE_DIR}/${unit}.service.in" "${MADE_DIR}/${unit}.service" @ONLY)
endforeach()
# The drop-ins, examples to copy into syncwright.service.d: the shared-memory
# feed, and ptp4l kept in step.
foreach(dropin syncwright-shm syncwright-ptp4l)
  configure_file("${SOURCE_DIR}/${dropin}.conf.in" "${MADE_DIR}/${dropin}.conf" @ONLY)
endforeach()
file(INSTALL DESTINATION "${UNIT_DIR_FULL}" TYPE FILE FILES "${MADE_DIR}/syncwright.service"
     "${MADE_DIR}/syncwright-step.service")
file(INSTALL DESTINATION "${EXAMPLES_DIR_FULL}" TYPE FILE FILES "${MADE_DIR}/syncwright-shm.conf"
     "${MADE_DIR}/syncwright-ptp4l.conf")
