#include "speech/speechfront.h"

#include <algorithm>
#include <string_view>

#include "base/settings.h"
#include "sound/sound.h"
#include "platform/systemvoice.h"
#include "platform/ui.h"
#include "speech/engines.h"

std::array<echokeytype, 256> keynames;
bool voiceready = false;
bool sapi4speaking = false;
bool sapi5speaking = false;
TTTSNotifySink notifysink;

void TTTSNotifySink::audiostart() { sapi4speaking = true; }
void TTTSNotifySink::audiostop() { sapi4speaking = false; }
void voice5StartStream() { sapi5speaking = true; }
void voice5EndStream() { sapi5speaking = false; }

void speakwait(const std::string& text) {
  if (sapi5) {
    // Without the system voice there is nothing that would end the wait.
    if (text.empty() || !voice5) return;
    sapi5speaking = true;
    voice5->speak(text);
    waitwhile(sapi5speaking);
    return;
  }
  if (!voiceallowed || text.empty() || !ttsengine) return;
  ttsengine->textdata(text);
  waitwhile(sapi4speaking);
}

void speaknowait(const std::string& text) {
  if (sapi5) {
    if (voice5) voice5->speak(text);
    return;
  }
  if (!voiceallowed || text.empty() || !ttsengine) return;
  ttsengine->textdata(text);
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

std::string keyname(unsigned char ch) {
  for (const echokeytype& slot : keynames)
    if (slot.code == ch) return slot.name;
  return std::string(1, char(ch));
}

void speakkey(const std::string& text) {
  if (!voiceready) return;
  if (text.empty() || (text.size() == 1 && text[0] == '\0')) return;
  unsigned char ch = static_cast<unsigned char>(text[0]);
  if (text.size() == 1 && iscapital(ch)) playtones({2000}, 20, 1);
  bool named = std::any_of(keynames.begin(), keynames.end(),
                           [ch](const echokeytype& slot) { return slot.code == ch; });
  std::string name = keyname(ch);
  if (name.empty()) return;
  if (sapi5) {
    // Key names are SSML for the system voice; a bare character is escaped.
    if (voice5) voice5->speak(named ? name : escapexml(name), {.ssml = true});
    return;
  }
  if (!ttsengine) return;
  ttsengine->textdata(name);
  waitwhile(sapi4speaking);
}

void stopspeech() {
  if (sapi5) {
    if (voice5) voice5->speak("", {.purge = true});
    return;
  }
  if (voiceready && sapi4speaking && ttsengine) ttsengine->audioreset();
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
