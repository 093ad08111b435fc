# velk_qt_test(NAME TEST_NAME SOURCES file... LIBRARIES target...
#              [TIMEOUT seconds]):
# one QTest program (moc on) run headless on the offscreen platform, its
# warnings those of the project.
function(velk_qt_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TEST_NAME;TIMEOUT" "SOURCES;LIBRARIES")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(${arg_NAME} ${arg_SOURCES})
  set_target_properties(${arg_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBRARIES} Qt6::Test)
  velk_warnings(${arg_NAME})
  add_test(NAME ${arg_TEST_NAME} COMMAND ${arg_NAME})
  set_tests_properties(${arg_TEST_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${arg_TIMEOUT})
endfunction()
