// Any bytes as a settings file: reading never fails, and a value written
// with a replace reads back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"voiceallowed", "sndvolume", "person"}) {
    if (auto v = profilelookup(file, "Voice", key)) (void)profileinteger(*v, 0);
  }
  std::string written = profilereplace(file, "Voice", "person", "Jakub 2");
  auto back = profilelookup(written, "voice", "PERSON");
  if (!back || *back != "Jakub 2") std::abort();
  return 0;
}
