// Writes seed inputs for the wave bank fuzzer into a folder: small valid
// banks without their checksum (the fuzzer appends the right one).
#include <fstream>
#include <string>

#include "formats/wavefile.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  const std::vector<std::vector<wavedata>> banks = {
      {{"beep", 8000, {0, 16000, 0, -16000}}},
      {{"snd11", 44100, {1, -1, 2, -2}}, {"click0", 22050, {32767}}, {"Z_9", 192000, {-32768, 0}}},
  };
  for (std::size_t i = 0; i < banks.size(); ++i) {
    std::string bytes = formatwavebank(banks[i]);
    bytes.resize(bytes.size() - 4);
    std::ofstream(folder + "/bank" + std::to_string(i), std::ios::binary) << bytes;
  }
  return 0;
}
