#include "speech/speechfront.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/settings.h"
#include "sound/sound.h"
#include "formats/cp1250.h"
#include "screenreader/screenreader.h"
#include "voices/systemvoice.h"
#include "ui/ui.h"
#include "speech/engines.h"

TTTSNotifySink notifysink;

void TTTSNotifySink::audiostart() { speechstate.sapi4speaking = true; }
void TTTSNotifySink::audiostop() { speechstate.sapi4speaking = false; }
void voice5StartStream() { speechstate.sapi5speaking = true; }
void voice5EndStream() { speechstate.sapi5speaking = false; }

speechroute speechroutefor(speechkind what, int screenreadermode, bool screenreaderrunning) {
  if (screenreadermode == ownvoiceforall || !screenreaderrunning) return speechroute::ownvoice;
  return what == speechkind::own ? speechroute::systemvoice : speechroute::screenreader;
}

namespace {

// With ZELKRA_SPEECH_TRACE naming a file, one line for each text the front
// is given: the wall-clock time in seconds, where it went ("own",
// "system" or "reader") and the text in UTF-8. The end-to-end test beside a
// real screen reader compares it with the reader's own log.
void tracespeech(speechroute route, const std::string& text) {
  // Not in speechstate: the file named by the environment is opened once for
  // the process and stays open across fresh starts, as the trace is one run's.
  static std::FILE* file = [] {
    const char* path = std::getenv("ZELKRA_SPEECH_TRACE");
    std::FILE* f = path && *path ? std::fopen(path, "a") : nullptr;
    if (f) std::setvbuf(f, nullptr, _IOLBF, 0);
    return f;
  }();
  if (!file || text.empty()) return;
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const char* where = route == speechroute::systemvoice ? "system" : route == speechroute::screenreader ? "reader" : "own";
  std::string line = cp1250toutf8(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::fprintf(file, "%.3f\t%s\t%s\n", now, where, line.c_str());
}

// Where a text goes now; the system voice is connected when it is first
// needed for the voice engine's texts.
speechroute routenow(speechkind what, const std::string& text) {
  const speechroute route = speechroutefor(what, settingsstate.screenreadermode, screenreaderstate.running);
  tracespeech(route, text);
  if (route == speechroute::systemvoice && !speechstate.voice5) connectsystemvoice();
  return route;
}

// The system voice speaks: the kind chosen, or the route beside a screen
// reader for a user who lets the application speak at all.
bool bysystemvoice(speechroute route) {
  return settingsstate.sapi5 || (route == speechroute::systemvoice && settingsstate.voiceallowed);
}

}  // namespace

void speakwait(const std::string& text, speechkind what) {
  const speechroute route = routenow(what, text);
  if (route == speechroute::screenreader) return;
  if (bysystemvoice(route)) {
    // Without the system voice there is nothing that would end the wait.
    if (text.empty() || !speechstate.voice5) return;
    speechstate.sapi5speaking = true;
    speechstate.voice5->speak(text);
    waitwhile(speechstate.sapi5speaking);
    return;
  }
  if (!settingsstate.voiceallowed || text.empty() || !speechstate.ttsengine) return;
  speechstate.ttsengine->textdata(text);
  waitwhile(speechstate.sapi4speaking);
}

void speaknowait(const std::string& text, speechkind what) {
  const speechroute route = routenow(what, text);
  if (route == speechroute::screenreader) return;
  if (bysystemvoice(route)) {
    if (speechstate.voice5) speechstate.voice5->speak(text);
    return;
  }
  if (!settingsstate.voiceallowed || text.empty() || !speechstate.ttsengine) return;
  speechstate.ttsengine->textdata(text);
}

namespace {

// Characters that would be mark-up when a key without a name is spoken as itself.
std::string escapexml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

}  // namespace

void setkeynames(const std::array<echokeytype, 256>& table) { speechstate.keynames = table; }

std::string keyname(unsigned char ch) {
  for (const echokeytype& slot : speechstate.keynames)
    if (slot.code == ch) return slot.name;
  return std::string(1, char(ch));
}

void speakkey(const std::string& text, speechkind what) {
  if (!speechstate.voiceready) return;
  if (text.empty() || (text.size() == 1 && text[0] == '\0')) return;
  unsigned char ch = static_cast<unsigned char>(text[0]);
  // The capital's tone is the device's own sound: it stays when the reader
  // says the character.
  if (text.size() == 1 && iscapital(ch)) playtones({2000}, 20, 1);
  std::string name = keyname(ch);
  const speechroute route = routenow(what, name);
  if (route == speechroute::screenreader) return;
  bool named = std::any_of(speechstate.keynames.begin(), speechstate.keynames.end(),
                           [ch](const echokeytype& slot) { return slot.code == ch; });
  if (name.empty()) return;
  if (bysystemvoice(route)) {
    // Key names are SSML for the system voice; a bare character is escaped.
    if (speechstate.voice5) speechstate.voice5->speak(named ? name : escapexml(name), {.ssml = true});
    return;
  }
  if (!speechstate.ttsengine) return;
  speechstate.ttsengine->textdata(name);
  waitwhile(speechstate.sapi4speaking);
}

void stopspeech() {
  if (settingsstate.sapi5) {
    if (speechstate.voice5) speechstate.voice5->speak("", {.purge = true});
    return;
  }
  // Texts sent to the system voice beside a screen reader. The purge drops
  // this application's messages only.
  if (speechstate.voice5 && speechstate.sapi5speaking) speechstate.voice5->speak("", {.purge = true});
  if (speechstate.voiceready && speechstate.sapi4speaking && speechstate.ttsengine) speechstate.ttsengine->audioreset();
}

bool iscapital(unsigned char ch) {
  if (ch < 128) return ch >= 'A' && ch <= 'Z';
  // Lower-case letters at odd positions, their capitals at even ones, then §.
  static constexpr std::string_view capitalrow =
      "\xE1\xC1\xE4\xC4\xE8\xC8\xEF\xCF\xE9\xC9\xEC\xCC\xED\xCD\xE5\xC5\xBE\xBC\xF2\xD2\xF3\xD3"
      "\xF4\xD4\xF6\xD6\xE0\xC0\xF8\xD8\x9A\x8A\x9D\x8D\xFA\xDA\xF9\xD9\xFC\xDC\xFD\xDD\x9E\x8E"
      "\xA7";
  auto at = capitalrow.find(static_cast<char>(ch));
  return at != std::string_view::npos && (at + 1) % 2 == 0;
}
