#include "speech/speechfront.h"

bool voiceready = false;
bool sapi4speaking = false;
bool sapi5speaking = false;

void speakwait(const std::string&) {}
void speaknowait(const std::string&) {}
void speakkey(const std::string&) {}
void stopspeech() {}
bool iscapital(unsigned char ch) { return ch >= 'A' && ch <= 'Z'; }
