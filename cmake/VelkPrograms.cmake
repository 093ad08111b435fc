# How the programs are built and installed.

# velk_desktop_entry(PROGRAM ARTWORK_SOURCES...): what a desktop needs to
# offer PROGRAM: the PROGRAM-icons tool (icon_tool_main.cpp of the current
# directory with the artwork sources) draws the icon theme's PNGs at build
# time, and installing puts the program, PROGRAM.desktop and the icons where
# desktops look for them.
function(velk_desktop_entry program)
  add_executable(${program}-icons icon_tool_main.cpp ${ARGN})
  target_link_libraries(${program}-icons PRIVATE dialogkit_icons)
  velk_warnings(${program}-icons)

  set(sizes 16 22 24 32 48 64 128 256)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(files)
  foreach(size IN LISTS sizes)
    list(APPEND files ${dir}/${size}x${size}/apps/${program}.png)
  endforeach()
  add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:${program}-icons> ${dir} ${sizes}
    DEPENDS ${program}-icons
    COMMENT "Drawing ${program}'s icons"
    VERBATIM)
  add_custom_target(${program}_icon_files ALL DEPENDS ${files})

  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
  install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT runtime)
endfunction()

# velk_api_program(PROGRAM VERSION_MACRO SOURCES...): a program that carries
# the library's object code and exports its 27 VELK_* functions, whether it
# calls them or not, and nothing else (the version script keeps the dynamic
# symbol table to them). VERSION_MACRO names the project version for it.
function(velk_api_program program version_macro)
  add_executable(${program} ${ARGN})
  target_link_libraries(${program} PRIVATE velk_embedded)
  target_compile_definitions(${program} PRIVATE ${version_macro}="${PROJECT_VERSION}")
  set_target_properties(${program} PROPERTIES
    ENABLE_EXPORTS ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/library/exports.map)
  target_link_options(${program} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/library/exports.map)
  velk_warnings(${program})
endfunction()
