# velk_program_tests(PROGRAM TITLE PREFIX): the tests every program of ours
# passes, named PREFIX.<what>:
#   exports         its dynamic symbol table holds the 27 VELK_* functions
#                   and nothing of its own besides;
#   version, help   --version and --help answer as Qt programs do, without
#                   a display; an unknown option is an error;
#   without_display where no window system can be reached: one line that
#                   says so, and status 1;
#   install_layout  installed, a desktop finds it: the program, its desktop
#                   entry named TITLE and its icons.
function(velk_program_tests program title prefix)
  add_test(NAME ${prefix}.exports
    COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${program}>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)

  add_test(NAME ${prefix}.version COMMAND ${program} --version)
  set_tests_properties(${prefix}.version PROPERTIES PASS_REGULAR_EXPRESSION "^${title} ${PROJECT_VERSION}\n$")
  add_test(NAME ${prefix}.help COMMAND ${program} --help)
  set_tests_properties(${prefix}.help PROPERTIES PASS_REGULAR_EXPRESSION "-v, --version")
  add_test(NAME ${prefix}.unknown_option COMMAND ${program} --no-such-option)
  set_tests_properties(${prefix}.unknown_option PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" PASS_REGULAR_EXPRESSION "Unknown option 'no-such-option'")
  add_test(NAME ${prefix}.without_display
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_without_display.cmake)

  get_target_property(source_dir ${program} SOURCE_DIR)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source_dir})
  add_test(NAME ${prefix}.install_layout
    COMMAND ${CMAKE_COMMAND} -DINSTALL_SCRIPT=${PROJECT_BINARY_DIR}/${relative}/cmake_install.cmake
            -DPROGRAM=${program} -DTITLE=${title} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
            -P ${PROJECT_SOURCE_DIR}/cmake/check_desktop_install.cmake)
endfunction()
