# The holdover proof's runner (holdover_proof.h), which the engine's tests
# and the benchmark share: made by whichever comes first.
if(NOT TARGET syncwright_holdover_proof)
  add_library(syncwright_holdover_proof STATIC ${CMAKE_CURRENT_LIST_DIR}/holdover_proof.cpp
    ${CMAKE_CURRENT_LIST_DIR}/holdover_proof.h)
  target_include_directories(syncwright_holdover_proof PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(syncwright_holdover_proof PUBLIC syncwright_engine velk_oscillator PRIVATE velk_emulator_core)
  velk_warnings(syncwright_holdover_proof)
endif()
