# Fails unless PROGRAM, started where no window system can be reached, says
# so in one line naming what it tried and ends with status 1 (not Qt's abort,
# status 134 and a core file).
# cmake -DPROGRAM=path -P check_without_display.cmake
get_filename_component(name ${PROGRAM} NAME)
# Each case: the variables set (the rest of DISPLAY, WAYLAND_DISPLAY and
# QT_QPA_PLATFORM unset), and what the message must name in its brackets.
set(cases
  "QT_QPA_PLATFORM=xcb|QT_QPA_PLATFORM=xcb, neither DISPLAY nor WAYLAND_DISPLAY is set"
  "DISPLAY=:4093|DISPLAY=:4093"
  "QT_QPA_PLATFORM=no-such-platform|QT_QPA_PLATFORM=no-such-platform, neither DISPLAY nor WAYLAND_DISPLAY is set")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 setting)
  list(GET parts 1 named)
  execute_process(
    # env becomes the program, so that a death by a signal is seen as one.
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${setting} ${PROGRAM}
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 30)
  set(line "${name}: cannot start: no window system could be reached (${named}); ")
  string(APPEND line "QT_QPA_PLATFORM=offscreen runs it without one\n")
  string(FIND "\n${err}" "\n${line}" at)
  if(NOT rc STREQUAL "1" OR at EQUAL -1)
    message(FATAL_ERROR "with ${setting}: status ${rc}, expected 1 and the line\n  ${line}standard error:\n${err}")
  endif()
endforeach()
