// Everything the application says goes through these four operations, to the
// voice engine or, with sapi5 set, to the system voice. Texts are Windows-1250.
#pragma once
#include <string>

extern bool voiceready;      // the engine of the current kind can speak
extern bool sapi4speaking;   // the voice engine is playing audio
extern bool sapi5speaking;   // a system-voice utterance is under way

void speakwait(const std::string& text);
void speaknowait(const std::string& text);
void speakkey(const std::string& text);
void stopspeech();
bool iscapital(unsigned char ch);
