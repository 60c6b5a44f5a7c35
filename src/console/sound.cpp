/*
 * Provides sound functions that play nothing: their bodies are empty, and only TimerTimer acts, by
 * clearing soundwaiting.
 */
#include "console/sound.h"

std::uint8_t lastsoundset = 1;
std::int32_t lastsoundduration = 1;
bool soundwaiting = false;
QTimer* soundtimer = nullptr;

void playtones(const std::vector<double>&, double, double) {}
void playbeep() {}
void playclick(double) {}
void opensounddevice() {}
void loadwavebank() {}
void freesoundobjects() {}
void TimerTimer() { soundwaiting = false; }
