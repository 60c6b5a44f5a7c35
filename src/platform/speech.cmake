add_library(zelkra_platform_speech STATIC
  ${CMAKE_CURRENT_LIST_DIR}/voiceengine.cpp)
target_link_libraries(zelkra_platform_speech PUBLIC zelkra_platform_core zelkra_platform_sound
  PkgConfig::ESPEAKNG PkgConfig::SPEECHD)
