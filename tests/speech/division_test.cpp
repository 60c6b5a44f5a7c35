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

TEST(ScreenReaderRule, OnlyAnotherProcessCounts) {
  const auto ours = [](const std::string& bus) { return bus == ":1.5"; };
  struct Case {
    const char* name;
    std::vector<eventlistener> listeners;
    bool running;
  };
  const Case cases[] = {
      {"no listeners", {}, false},
      {"a reader's text listener", {{":1.9", "Object:TextChanged:"}}, true},
      {"our own text listener", {{":1.5", "Object:TextChanged:"}}, false},
      {"another process following the focus only", {{":1.9", "Object:StateChanged:Focused"}}, false},
      {"a reader among others", {{":1.5", "Object:TextChanged:"}, {":1.7", "Focus:"}, {":1.9", "Object:"}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(screenreaderamong(c.listeners, ours), c.running) << c.name;
}
