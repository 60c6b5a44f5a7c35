add_library(zelkra_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sound.cpp)
target_link_libraries(zelkra_sound PUBLIC zelkra_base zelkra_platform_sound)
