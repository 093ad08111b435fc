# velk_raw_echo: the raw socket echo that the benchmarks' baselines measure
# (raw_echo.h). Made by tests/support, or by bench/ in a build without the
# tests; no test framework.
if(NOT TARGET velk_raw_echo)
  find_package(Threads REQUIRED)
  add_library(velk_raw_echo STATIC ${CMAKE_CURRENT_LIST_DIR}/raw_echo.cpp ${CMAKE_CURRENT_LIST_DIR}/raw_echo.h)
  target_include_directories(velk_raw_echo PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(velk_raw_echo PUBLIC Threads::Threads PRIVATE velk_protocol)
  velk_warnings(velk_raw_echo)
endif()
