# The support pieces without a test framework, which the benchmarks use too:
# made by tests/support, or by bench/ in a build without the tests.
#
# velk_raw_echo   the raw socket echo that the benchmarks' baselines measure
# velk_temp_dir   a scratch directory removed with everything in it
# velk_emulator_process  velk-emulator as a child process, for the tests, the
#                 fault soak and the benchmarks that need the real program
if(NOT TARGET velk_raw_echo)
  find_package(Threads REQUIRED)
  add_library(velk_raw_echo STATIC ${CMAKE_CURRENT_LIST_DIR}/raw_echo.cpp ${CMAKE_CURRENT_LIST_DIR}/raw_echo.h)
  target_include_directories(velk_raw_echo PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(velk_raw_echo PUBLIC Threads::Threads PRIVATE velk_protocol)
  velk_warnings(velk_raw_echo)

  add_library(velk_temp_dir STATIC ${CMAKE_CURRENT_LIST_DIR}/temp_dir.cpp ${CMAKE_CURRENT_LIST_DIR}/temp_dir.h)
  target_include_directories(velk_temp_dir PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  velk_warnings(velk_temp_dir)

  add_library(velk_emulator_process STATIC ${CMAKE_CURRENT_LIST_DIR}/emulator_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/emulator_process.h)
  target_include_directories(velk_emulator_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  velk_warnings(velk_emulator_process)
endif()
