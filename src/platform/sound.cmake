# The wave bank file format alone: no OpenAL, no Qt (the maker and the fuzzer use it).
add_library(zelkra_wavefile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wavefile.cpp)
target_include_directories(zelkra_wavefile PUBLIC ${CMAKE_SOURCE_DIR}/src)

add_library(zelkra_platform_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sounddevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soundoutput.cpp)
target_link_libraries(zelkra_platform_sound PUBLIC zelkra_platform_core zelkra_wavefile PkgConfig::OPENAL)
