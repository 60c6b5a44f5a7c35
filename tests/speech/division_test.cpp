// Who speaks what beside a screen reader: the division of the application's
// texts, and the rule that tells a screen reader among the registry's
// listeners.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "screenreader/screenreader.h"
#include "speech/speechfront.h"

namespace {

const char* routename(speechroute r) {
  switch (r) {
    case speechroute::ownvoice: return "own voice";
    case speechroute::systemvoice: return "system voice";
    case speechroute::screenreader: return "screen reader";
  }
  return "?";
}

}  // namespace

TEST(SpeechDivision, EachKindOfTextByModeAndReader) {
  using enum speechkind;
  struct Case {
    speechkind what;
    speechroute automaticwithreader;
  };
  // In the automatic mode with a screen reader running; every other
  // combination keeps the own voice.
  const Case cases[] = {
      {own, speechroute::systemvoice},
      {focus, speechroute::screenreader},
      {listitem, speechroute::screenreader},
      {slidervalue, speechroute::screenreader},
      {typedcharacter, speechroute::screenreader},
      {caretcharacter, speechroute::screenreader},
      {reviewline, speechroute::screenreader},
  };
  for (const Case& c : cases) {
    const int kind = int(c.what);
    EXPECT_STREQ(routename(speechroutefor(c.what, automaticmode, true)), routename(c.automaticwithreader)) << kind;
    EXPECT_STREQ(routename(speechroutefor(c.what, automaticmode, false)), "own voice") << kind;
    EXPECT_STREQ(routename(speechroutefor(c.what, ownvoiceforall, true)), "own voice") << kind;
    EXPECT_STREQ(routename(speechroutefor(c.what, ownvoiceforall, false)), "own voice") << kind;
  }
}

TEST(ScreenReaderRule, EventsAReaderListensFor) {
  struct Case {
    const char* event;
    bool reader;
  };
  const Case cases[] = {
      {"Object:TextChanged:", true},           // the registry's spelling of object:text-changed
      {"Object:TextChanged:Insert", true},
      {"object:text-changed:delete", true},   // a client's spelling
      {"Object:", true},                       // every object event
      {"", true},                              // every event
      {"Object:StateChanged:Focused", false},  // what an on-screen keyboard follows
      {"Object:TextCaretMoved:", false},       // what a magnifier follows
      {"Window:Activate", false},
      {"Focus:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(readerlistens(c.event), c.reader) << '"' << c.event << '"';
}

TEST(ScreenReaderRule, OnlyAScreenReadersTextListenerCounts) {
  // :1.5 is ours, :1.9 a screen reader by its process name, :1.7 another
  // program (an inspection tool, an on-screen keyboard).
  const auto kind = [](const std::string& bus) {
    if (bus == ":1.5") return listenerkind::ours;
    if (bus == ":1.9") return listenerkind::screenreader;
    return listenerkind::other;
  };
  struct Case {
    const char* name;
    std::vector<eventlistener> listeners;
    bool readerenabled;
    bool running;
  };
  const Case cases[] = {
      {"no listeners", {}, false, false},
      {"no listeners, a reader said enabled", {}, true, false},
      {"a reader's text listener", {{":1.9", "Object:TextChanged:"}}, false, true},
      {"our own text listener", {{":1.5", "Object:TextChanged:"}}, false, false},
      {"our own, a reader said enabled", {{":1.5", "Object:TextChanged:"}}, true, false},
      {"another program's text listener", {{":1.7", "Object:TextChanged:"}}, false, false},
      {"another program's, a reader said enabled", {{":1.7", "Object:TextChanged:"}}, true, true},
      {"a reader following the focus only", {{":1.9", "Object:StateChanged:Focused"}}, false, false},
      {"a reader among others", {{":1.5", "Object:TextChanged:"}, {":1.7", "Focus:"}, {":1.9", "Object:"}}, false,
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(screenreaderamong(c.listeners, c.readerenabled, kind), c.running) << c.name;
  EXPECT_TRUE(screenreadername("orca"));
  for (const char* name : {"python3", "accerciser", "onboard", "", "orcas"})
    EXPECT_FALSE(screenreadername(name)) << name;
}
