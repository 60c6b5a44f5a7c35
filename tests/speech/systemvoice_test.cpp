// The system voice against a private speech-dispatcher that speaks with
// espeak-ng into libao's null driver.
#include <QTimer>
#include <atomic>
#include <filesystem>

#include "fixture.h"
#include "support/speechservice.h"
#include "support/waits.h"

namespace {

namespace fs = std::filesystem;

// The service the tests share, and its address.
pid_t sharedserver = 0;
std::string sharedaddress;

std::string testroot() { return fs::path(testsupport::workdir()).parent_path().string(); }

// What the service reported since the last take.
struct servicecounts {
  int begun = 0, ended = 0, cancelled = 0;
  bool operator==(const servicecounts&) const = default;
};
std::atomic<int> begun{0}, ended{0}, cancelled{0};

void countserviceevent(speechserviceevent event) {
  if (event == speechserviceevent::begun) ++begun;
  if (event == speechserviceevent::ended) ++ended;
  if (event == speechserviceevent::cancelled) ++cancelled;
}

servicecounts takeservicecounts() { return {begun.exchange(0), ended.exchange(0), cancelled.exchange(0)}; }

// Waits until the service has reported want since the last take (a service
// that never does is given up on after a generous bound), and takes it.
servicecounts waitforservice(servicecounts want) {
  const auto now = [] { return servicecounts{begun.load(), ended.load(), cancelled.load()}; };
  // The caller's comparison of what is returned reports a shortfall.
  (void)testsupport::waitfor("the speech service's events", [&] { return now() == want; }, 10000);
  return takeservicecounts();
}

void PrintTo(const servicecounts& c, std::ostream* os) {
  *os << "begun " << c.begun << ", ended " << c.ended << ", cancelled " << c.cancelled;
}

// A timer that goes with the test that set it.
std::unique_ptr<QTimer> after(int ms, std::function<void()> f) {
  auto t = std::make_unique<QTimer>();
  t->setSingleShot(true);
  QObject::connect(t.get(), &QTimer::timeout, f);
  t->start(ms);
  return t;
}

// Runs f once the service has begun speaking.
std::unique_ptr<QTimer> whenbegun(std::function<void()> f) {
  auto t = std::make_unique<QTimer>();
  QTimer* timer = t.get();
  QObject::connect(timer, &QTimer::timeout, [timer, f] {
    if (begun.load() == 0) return;
    timer->stop();
    f();
  });
  t->start(5);
  return t;
}

}  // namespace

class SystemVoiceTest : public SpeechFixture {
 protected:
  static void SetUpTestSuite() { systemvoiceautospawn = false; }
  static void TearDownTestSuite() { stopprivatespeechservice(sharedserver); }
  void SetUp() override {
    SpeechFixture::SetUp();
    if (sharedserver == 0) {
      sharedserver = startprivatespeechservice(testroot() + "/speechd", std::getenv("HOME"));
      ASSERT_NE(sharedserver, 0) << "speech-dispatcher did not start";
      sharedaddress = std::getenv("SPEECHD_ADDRESS");
    }
    ::setenv("SPEECHD_ADDRESS", sharedaddress.c_str(), 1);
    speechstate.makesystemvoice = createspeechdispatchervoice;
    speechstate.voice5.reset();
    connectsystemvoice();
    settingsstate.sapi5 = true;
    speechstate.voiceready = true;
    setspeechservicetrace(countserviceevent);
    takeservicecounts();
  }
  void TearDown() override {
    setspeechservicetrace(nullptr);
    SpeechFixture::TearDown();
  }
};

TEST_F(SystemVoiceTest, AServiceThatDiesMidSentenceEndsTheWaitAndIsToldOnce) {
  // A service of this test's own, so that the others keep theirs.
  pid_t own = startprivatespeechservice(testroot() + "/speechd-dying", std::getenv("HOME"));
  ASSERT_NE(own, 0) << "speech-dispatcher did not start";
  speechstate.voice5.reset();
  connectsystemvoice();
  std::string longtext;
  while (longtext.size() < 20000)
    longtext += testsupport::cp("Tato věta nedozní, protože hlasová služba uprostřed skončí. ");
  auto kill = whenbegun([&own] { stopprivatespeechservice(own); });
  speakwait(longtext);
  EXPECT_EQ(own, 0) << "the wait ended before the service was stopped";
  servicecounts counts = takeservicecounts();
  EXPECT_EQ(counts.begun, 1);
  EXPECT_EQ(counts.ended, 0) << "the sentence cannot have been spoken to its end";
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
  EXPECT_EQ(takeservicecounts(), servicecounts{}) << "nothing reached a service";
  bool waiting = true;
  auto late = after(2500, [&waiting] { waiting = false; });  // a late failure would show by now
  waitwhile(waiting);
  EXPECT_EQ(testsupport::messages.size(), 1u);
  stopprivatespeechservice(own);
}

TEST_F(SystemVoiceTest, AWaitEndsOnlyOnceItsOwnTextHasEnded) {
  // Behind a text spoken without a wait, the wait ends after both.
  speaknowait(testsupport::cp("Nejdřív tahle věta, na kterou se nečeká."));
  speakwait("konec");
  EXPECT_EQ(takeservicecounts(), (servicecounts{2, 2, 0})) << "the wait ended before its own text";
  // On a voice connected afresh while the last one still had a text, the
  // end of what the old connection was given does not end the new voice's
  // wait.
  speaknowait(testsupport::cp("Tahle věta patří starému spojení."));
  speechstate.voice5.reset();
  connectsystemvoice();
  speakwait("znovu");
  // The service may tell the end of the old connection's text after the
  // wait: it is waited for here, so that it is not counted in the next test
  // (seen there, under load, as one end too many).
  (void)testsupport::waitfor("every text begun to end", [] { return ended.load() + cancelled.load() >= begun.load(); },
                             10000);
  const servicecounts counts = takeservicecounts();
  EXPECT_GE(counts.ended, 1) << "the new voice's wait ended before its text; " << counts.begun << " begun";
  EXPECT_EQ(testsupport::messages, std::vector<std::string>{});
}

TEST_F(SystemVoiceTest, SentencesAndKeyNamesAreSpokenAndAPurgeEndsTheWait) {
  speakwait(testsupport::cp("Dobrý den."));
  EXPECT_EQ(waitforservice({1, 1, 0}), (servicecounts{1, 1, 0}));
  speechstate.keynames[1] = {'a', "<say-as interpret-as=\"characters\">a</say-as>"};
  auto key = whenbegun([] {
    stopspeech();
    speakkey("a");
  });
  speakwait(testsupport::cp("Toto je dlouhá věta, kterou stisk klávesy přeruší dřív, než dozní do konce."));
  speakwait("konec");
  // The sentence was cut short; the key's name and the last word were spoken whole.
  EXPECT_EQ(waitforservice({3, 2, 1}), (servicecounts{3, 2, 1}));
  EXPECT_EQ(testsupport::messages, std::vector<std::string>{});
}

TEST_F(SystemVoiceTest, TheGamesLanguageIsGivenToTheServiceAndItsTextsAreSpoken) {
  // The service's own voice for English and Slovak; a code it has no voice
  // for leaves the voice as it was and still speaks.
  for (const char* code : {"en", "sk", "xx"}) {
    SCOPED_TRACE(code);
    setsystemvoicelanguage(code);
    speakwait("Do you want another card?");
    EXPECT_EQ(waitforservice({1, 1, 0}), (servicecounts{1, 1, 0}));
  }
  // A new connection is told the language before its first text.
  speechstate.voice5.reset();
  connectsystemvoice();
  speakwait("Evaluation:");
  EXPECT_EQ(waitforservice({1, 1, 0}), (servicecounts{1, 1, 0}));
  EXPECT_EQ(testsupport::messages, std::vector<std::string>{});
  // The service's own choice again for the connections of the other tests
  // (the connection's client lives through the whole program).
  setsystemvoicelanguage("");
}

TEST_F(SystemVoiceTest, MalformedMarkupAndBigTextsEndCleanly) {
  speechstate.keynames[1] = {'b', "<say-as interpret-as=\"characters\">b</say"};
  speechstate.keynames[2] = {'c', "<<&>"};
  speakkey("b");
  speakkey("c");
  speakwait("konec");
  EXPECT_EQ(waitforservice({3, 3, 0}), (servicecounts{3, 3, 0}));
  std::string big;
  for (int i = 0; big.size() < 100 * 1024; ++i) big += char(1 + i % 255);
  auto key = whenbegun([] { stopspeech(); });
  speakwait(big);
  speakwait("konec");
  EXPECT_EQ(waitforservice({2, 1, 1}), (servicecounts{2, 1, 1}));
  EXPECT_EQ(testsupport::messages, std::vector<std::string>{});
}
