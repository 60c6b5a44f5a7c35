add_library(zelkra_platform_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sounddevice.cpp)
target_link_libraries(zelkra_platform_sound PUBLIC zelkra_platform_core PkgConfig::OPENAL)
