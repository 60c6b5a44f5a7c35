// SOUND, the beep and the clicks: named waves of the wave bank played on the
// sound device.
#pragma once
#include <cstdint>
#include <vector>

class QTimer;

extern std::uint8_t lastsoundset;        // wave set SOUND falls back to; 1 after resetconsole
extern std::int32_t lastsoundduration;   // duration (ms) SOUND falls back to; 1 after resetconsole
extern bool soundwaiting;                // a SOUND is waiting for its duration

// The main window's timer that ends a SOUND's wait; set by the main window.
// When none is set, the sound module makes one of its own.
extern QTimer* soundtimer;

// SOUND: plays the tones (Hz) together from wave set waveset for duration
// ms, handling window events meanwhile. Returns at once, remembering
// nothing, when the device sounds are off. Throws std::runtime_error
// "Wave '<name>' not found" when the bank lacks a wave; without a sound
// device or bank it is silent but still takes its time.
void playtones(const std::vector<double>& tones, double duration, double waveset);
// Play the wave "beep" or "click<n>" once and return when it has ended,
// without handling window events.
void playbeep();
void playclick(double n);

// Start-up: create and open the sound device and attach a wave bank to it.
// Throws std::runtime_error when there is no sound device.
void opensounddevice();
// Start-up: load sounds.dat into the wave bank; a missing file ends the
// application after its message, a damaged one throws std::runtime_error.
void loadwavebank();
// Exit paths: free the wave bank and the device, ignoring every error.
void freesoundobjects();

// The timer's handler: ends the wait of SOUND.
void TimerTimer();
