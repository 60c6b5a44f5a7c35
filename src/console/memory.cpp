/*
 * Answers PEEK from the 64 KB image and RND from a generator, both kept in consolestate.
 * clearramimage has to run before loadramimage, since a missing or short ram.dat leaves the
 * remaining bytes as they were. Each draw depends on the one before it, so the same seed gives the
 * same series; randomize sets a new seed.
 */
#include "console/memory.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/paths.h"
#include "modulestate/modulestate.h"
#include "formats/profile.h"

rndstate rndsource;

namespace {

const bool registered = registerreset([] { rndsource.reset(); });

double draw() {
  // From seed 0 the first draw stores 1 and returns 1/4294967296; the result is at least 0 and
  // below 1.
  consolestate.rndseed = consolestate.rndseed * 134775813u + 1u;  // wraps modulo 2^32
  return consolestate.rndseed / 4294967296.0;
}

}  // namespace

double rnd(double x) {
  if (x > 0) {
    double first = draw();
    consolestate.lastrnd = draw();
    return first;
  }
  if (x == 0) return consolestate.lastrnd;
  // A negative x, or a NaN, which fails both tests above, reseeds first and leaves lastrnd alone.
  randomize();
  return draw();
}

void randomize() {
  if (rndsource.clock) {
    consolestate.rndseed = rndsource.clock();
    return;
  }
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  consolestate.rndseed = static_cast<std::uint32_t>(ticks);
}

std::uint8_t peek(double x) {
  double address = std::trunc(x);
  // Truncation comes first, so 65535.9 reads address 65535 and -0.5 reads 0; the negated test also
  // turns away a NaN before the cast.
  if (!(address >= 0 && address < double(ramsize)))
    throw std::runtime_error("PEEK of an address outside 0 to 65535");
  return consolestate.ramimage[std::size_t(address)];
}

void clearramimage() { consolestate.ramimage.fill(0); }

void loadramimage() {
  const std::string ramfile = ramdatfile();
  struct stat st {};
  if (::stat(ramfile.c_str(), &st) != 0 && errno == ENOENT) return;
  int fd = ::open(ramfile.c_str(), O_RDONLY);
  // A folder can be opened for reading, so it is told apart here and reported as EISDIR.
  if (fd < 0 || (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))) {
    int err = fd < 0 ? errno : EISDIR;
    if (fd >= 0) ::close(fd);
    throw std::runtime_error(std::string("Cannot read ") + ramfile + ": " + std::strerror(err));
  }
  std::size_t done = 0;
  while (done < ramsize) {
    ssize_t n = ::read(fd, consolestate.ramimage.data() + done, ramsize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw std::runtime_error(std::string("Cannot read ") + ramfile + ": " + std::strerror(err));
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
}

void saveramimage() {
  const std::string ramfile = ramdatfile();
  const std::string message = std::string("Unable to write to ") + ramfile;
  // The atomic replace needs only the folder to be writable, so on its own it
  // would silently replace a ram.dat that its user may not write. Opening the
  // file for writing, without truncating it, asks the system first.
  int fd = ::open(ramfile.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A missing file passes, so the first save can create it.
  if (fd >= 0)
    ::close(fd);
  else if (errno != ENOENT)
    throw std::runtime_error(message);
  replacefileatomically(ramfile,
                        std::string_view(reinterpret_cast<const char*>(consolestate.ramimage.data()), ramsize),
                        message);
}
