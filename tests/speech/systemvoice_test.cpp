// The system voice against a private speech-dispatcher that speaks with
// espeak-ng into libao's null driver.
#include <QTimer>
#include <filesystem>

#include "fixture.h"
#include "speechservice.h"

// libspeechd keeps a small glib allocation per connection that it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\nleak:libspeechd.so\n"; }

namespace {

namespace fs = std::filesystem;
pid_t server = 0;

void startserver() {
  std::string root = fs::path(testsupport::workdir()).parent_path().string();
  server = startprivatespeechservice(root + "/speechd", std::getenv("HOME"));
  ASSERT_NE(server, 0) << "speech-dispatcher did not start";
}

void stopserver() { stopprivatespeechservice(server); }

// A timer that goes with the test that set it.
std::unique_ptr<QTimer> after(int ms, std::function<void()> f) {
  auto t = std::make_unique<QTimer>();
  t->setSingleShot(true);
  QObject::connect(t.get(), &QTimer::timeout, f);
  t->start(ms);
  return t;
}

}  // namespace

class systemvoice_real : public speechfixture {
 protected:
  static void SetUpTestSuite() { systemvoiceautospawn = false; }
  static void TearDownTestSuite() { stopserver(); }
  void SetUp() override {
    speechfixture::SetUp();
    if (server == 0) startserver();
    makesystemvoice = createspeechdispatchervoice;
    voice5.reset();
    connectsystemvoice();
    sapi5 = true;
    voiceready = true;
  }
};

// First, while nothing of an earlier test can still be arriving.
TEST_F(systemvoice_real, aservicethatdiesmidsentenceendsthewaitandistoldonce) {
  std::string longtext;
  while (longtext.size() < 20000)
    longtext += testsupport::cp("Tato věta nedozní, protože hlasová služba uprostřed skončí. ");
  auto kill = after(300, [] { stopserver(); });
  speakwait(longtext);
  EXPECT_FALSE(sapi5speaking);
  // The wait may end on the dying service's own last word before the lost
  // connection is noticed: the user is told within a few seconds.
  bool untold = testsupport::messages.empty();
  auto give_up = after(6000, [&untold] { untold = false; });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&untold] {
    if (!testsupport::messages.empty()) untold = false;
  });
  poll.start(20);
  waitwhile(untold);
  ASSERT_EQ(testsupport::messages.size(), 1u);
  // Still missing: the next text fails too, ends its wait and says nothing more.
  speakwait("znovu");
  EXPECT_FALSE(sapi5speaking);
  bool waiting = true;
  auto late = after(2500, [&waiting] { waiting = false; });  // a late failure would show by now
  waitwhile(waiting);
  EXPECT_EQ(testsupport::messages.size(), 1u);
}

TEST_F(systemvoice_real, sentencesandkeynamesarespokenandapurgeendsthewait) {
  speakwait(testsupport::cp("Dobrý den."));
  EXPECT_FALSE(sapi5speaking);
  keynames[1] = {'a', "<say-as interpret-as=\"characters\">a</say-as>"};
  auto key = after(300, [] {
    stopspeech();
    speakkey("a");
  });
  speakwait(testsupport::cp("Toto je dlouhá věta, kterou stisk klávesy přeruší dřív, než dozní do konce."));
  EXPECT_FALSE(sapi5speaking);
  speakwait("konec");
  EXPECT_FALSE(sapi5speaking);
  EXPECT_EQ(testsupport::messages, std::vector<std::string>{});
}

TEST_F(systemvoice_real, malformedmarkupandbigtextsendcleanly) {
  keynames[1] = {'b', "<say-as interpret-as=\"characters\">b</say"};
  keynames[2] = {'c', "<<&>"};
  speakkey("b");
  speakkey("c");
  speakwait("konec");
  EXPECT_FALSE(sapi5speaking);
  std::string big;
  for (int i = 0; big.size() < 100 * 1024; ++i) big += char(1 + i % 255);
  auto key = after(500, [] { stopspeech(); });
  speakwait(big);
  EXPECT_FALSE(sapi5speaking);
  speakwait("konec");
  EXPECT_FALSE(sapi5speaking);
}
