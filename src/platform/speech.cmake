# The voice engine (espeak-ng, audio on the application's OpenAL device) and
# the system voice (speech-dispatcher).
add_library(zelkra_platform_speech STATIC
  ${CMAKE_CURRENT_LIST_DIR}/voiceengine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speechaudio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systemvoice.cpp)
target_link_libraries(zelkra_platform_speech PUBLIC zelkra_platform_core zelkra_platform_sound
  PkgConfig::ESPEAKNG PkgConfig::SPEECHD)
