// RND, PEEK, the memory image in ram.dat and the return-label stack.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <sys/stat.h>

#include "console/memory.h"
#include "console/stack.h"
#include "support/testsupport.h"

using testsupport::readfile;
using testsupport::writefile;

namespace {

// Reference model of the generator: the product is formed in 64 bits and cut to 32, so the seed
// wraps modulo 2^32. Seed 1 becomes 134775814, which divided by 2^32 is about 0.0314. The result
// is at least 0 and below 1.
double step(std::uint32_t& seed) {
  seed = std::uint32_t(std::uint64_t(seed) * 134775813u + 1u);
  return seed / 4294967296.0;
}

}  // namespace

TEST(Rnd, GeneratorDrawsTwicePerCall) {
  consolestate.rndseed = 0;
  consolestate.lastrnd = 0;
  EXPECT_EQ(rnd(0), 0.0) << "before any draw";
  // From seed 0 the first steps are 1 and 134775814.
  EXPECT_EQ(rnd(1), 1 / 4294967296.0);
  // The second draw of rnd(1) was kept in lastrnd, and an argument of 0 returns it without
  // drawing.
  EXPECT_EQ(rnd(0), 134775814 / 4294967296.0);

  // The largest seed makes the product overflow 32 bits, so the wrap is compared too.
  for (std::uint32_t s : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    consolestate.rndseed = s;
    std::uint32_t model = s;
    // The two declarators are evaluated from left to right, so first is the earlier draw.
    double first = step(model), second = step(model);
    EXPECT_EQ(rnd(0.5), first) << s;
    EXPECT_EQ(consolestate.lastrnd, second) << s;
    EXPECT_EQ(rnd(0), second) << s;
    // Equal to the model after exactly two steps, which also shows that rnd(0) above did not move
    // the seed.
    EXPECT_EQ(consolestate.rndseed, model) << s;
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
  }
}

TEST(Rnd, NegativeArgumentReseeds) {
  consolestate.rndseed = 42;
  consolestate.lastrnd = 0.25;
  double v = rnd(-1);
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 1.0);
  // Reseeding does not touch the kept draw, unlike a positive argument, which replaces it.
  EXPECT_EQ(consolestate.lastrnd, 0.25);
  std::uint32_t before = consolestate.rndseed;
  randomize();
  EXPECT_NE(consolestate.rndseed, before) << "the clock moved on";
}

TEST(Peek, ReadsTheTruncatedAddress) {
  consolestate.ramimage.fill(0);
  consolestate.ramimage[0] = 7;
  // The three marked cells are the two ends of the image and one inside, so an address that is off
  // by one reads 0.
  consolestate.ramimage[50730] = 1;
  consolestate.ramimage[65535] = 9;
  EXPECT_EQ(peek(50730.9), 1);
  EXPECT_EQ(peek(0), 7);
  EXPECT_EQ(peek(-0.5), 7) << "truncated toward zero";
  EXPECT_EQ(peek(65535.99), 9);
  // The range is checked after truncation: -0.5 becomes 0 and is accepted, while -1 and 65536 lie
  // just outside. NaN has no address at all.
  for (double bad : {65536.0, -1.0, 1e300, std::nan("")}) EXPECT_THROW(peek(bad), std::runtime_error) << bad;
}

TEST(RamImage, LoadsWhatTheFileHas) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  // The sizes lie on both sides of the image's 65536 bytes: a short file fills only the start, and
  // the surplus of a long one is ignored.
  const Case cases[] = {{"empty", 0}, {"short", 100}, {"exact", 65536}, {"long", 70000}};
  for (const auto& c : cases) {
    testsupport::freshstart();
    std::string bytes(c.size, '\0');
    // Since 7 is odd, the pattern repeats only after 256 bytes, so data loaded at a small offset
    // would not match.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = char(i * 7 + 3);
    writefile("ram.dat", bytes);
    consolestate.ramimage.fill(0);
    loadramimage();
    for (std::size_t i = 0; i < ramsize; ++i) {
      // Past the end of the file the zeros from fill must remain.
      std::uint8_t want = i < c.size ? std::uint8_t(i * 7 + 3) : 0;
      if (consolestate.ramimage[i] != want) {
        ADD_FAILURE() << c.name << ": address " << i;
        break;
      }
    }
    saveramimage();
    std::string saved = readfile("ram.dat");
    // Saving writes the full image whatever the size loaded: the 100-byte file grows to 65536 and
    // the 70000-byte one shrinks to it.
    ASSERT_EQ(saved.size(), ramsize) << c.name;
    EXPECT_EQ(saved.substr(0, std::min(c.size, ramsize)), bytes.substr(0, std::min(c.size, ramsize)))
        << c.name;
  }
}

// A file that does not exist is not an error, unlike one that cannot be read: the call returns and
// every cell stays as it was.
TEST(RamImage, MissingFileLeavesTheImage) {
  consolestate.ramimage.fill(5);
  loadramimage();
  EXPECT_EQ(consolestate.ramimage[123], 5);
}

TEST(RamImage, UnreadableFileIsAnError) {
  ::mkdir("ram.dat", 0755);
  // A folder named ram.dat stands in the way, which makes reading and replacing fail even for
  // root.
  try {
    loadramimage();
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("ram.dat"), std::string::npos) << e.what();
  }
  EXPECT_THROW(saveramimage(), std::runtime_error) << "cannot replace a folder";
}

namespace {

// Root may write every file, so a file its user may not write exists only for
// another user: while this lives, a test run as root acts as "nobody", in a
// folder of that user's (the test's own folder is root's alone).
class asordinaryuser {
 public:
  asordinaryuser() {
    folder = (std::filesystem::temp_directory_path() / "zelkra-user-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp");
    // The order matters: the folder is handed over while the process is still root, and the group
    // is changed before the user, because an ordinary user may no longer change it. If a step
    // fails, restore() undoes the earlier ones.
    if (::geteuid() == 0) {
      dropped = ::chown(folder.c_str(), nobody, nobody) == 0 && ::setegid(nobody) == 0 &&
                ::seteuid(nobody) == 0;
      if (!dropped) restore();
    }
    if (::chdir(folder.c_str()) != 0) throw std::runtime_error("chdir");
  }
  ~asordinaryuser() {
    std::error_code ec;
    // Removes as the ordinary user first, then once more after the rights are back and the process
    // has left the folder, for anything that remained. The error_code form keeps the destructor
    // from throwing.
    std::filesystem::remove_all(folder, ec);
    restore();
    // Later tests would run in the wrong folder, and a destructor cannot report that by throwing,
    // so the run stops.
    if (::chdir(testsupport::workdir().c_str()) != 0) std::abort();
    std::filesystem::remove_all(folder, ec);
  }
  bool ordinary() const { return ::geteuid() != 0; }

 private:
  static constexpr uid_t nobody = 65534;
  void restore() {
    // The user comes back before the group, since only root may set the group to 0. This works
    // because just the effective ids were changed.
    if (::geteuid() != 0 && ::seteuid(0) != 0) return;  // not root to begin with
    (void)!::setegid(0);
  }
  std::string folder;
  bool dropped = false;
};

}  // namespace

TEST(RamImage, FileItsUserMayNotWriteIsAnErrorAndKept) {
  asordinaryuser user;
  ASSERT_TRUE(user.ordinary()) << "cannot give up root here";
  writefile("ram.dat", "old");
  // Readable but not writable, so the content can still be compared after the refused save.
  ASSERT_EQ(::chmod("ram.dat", 0444), 0);
  consolestate.ramimage.fill(1);
  try {
    saveramimage();
    ADD_FAILURE() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to ram.dat");
  }
  EXPECT_EQ(readfile("ram.dat"), "old");

  // Once the user may write it again, the same call replaces it.
  ASSERT_EQ(::chmod("ram.dat", 0644), 0);
  saveramimage();
  // The image was filled with 1, so the file must hold that byte in all its places and nothing of
  // "old".
  EXPECT_EQ(readfile("ram.dat"), std::string(ramsize, '\x01'));
}

TEST(ReturnStack, LastPushedFirstPopped) {
  clearstack();
  pushlabel(5);
  pushlabel(11);
  EXPECT_EQ(poplabel(), 11);
  EXPECT_EQ(poplabel(), 5);
  EXPECT_THROW(poplabel(), std::runtime_error);
  // Gives clearstack() something to remove, as the stack was already emptied by the pops.
  pushlabel(1);
  clearstack();
  EXPECT_TRUE(consolestate.returnstack.empty());
}
