// SOUND, the beep and the clicks: named waves of the wave bank played on the
// sound device.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;

struct soundstatetype {
  std::uint8_t lastsoundset = 1;        // wave set SOUND falls back to; 1 after resetconsole
  std::int32_t lastsoundduration = 1;   // duration (ms) SOUND falls back to; 1 after resetconsole
  bool soundwaiting = false;            // a SOUND is waiting for its duration
  // The one timer that ends a SOUND's wait, made on first use (soundtimer())
  // and kept across resets, which stop it. The main window shows it as its
  // Timer; a test may put a timer of its own here before the first SOUND.
  QTimer* soundtimer = nullptr;
  // The nominal end of the last SOUND that ran its full time, for timing the
  // next one that follows at once (see playtones).
  std::chrono::steady_clock::time_point chainend;
  bool chainvalid = false;
  // Told of each SOUND, click and beep asked for while the device sounds are
  // on, before its waves are looked up: "tones 263 328 391 for 1000 ms,
  // set 3", "click 5", "beep". What is heard shows on no screen; this is how
  // a test sees the sounds in their order among the words.
  std::function<void(const std::string&)> trace;
  void reset();
};
extern soundstatetype soundstate;

// SOUND's timer: the one that ends its wait, made here on first use. Others
// may watch it (its timeout, whether it runs); only SOUND drives it.
const QTimer* soundtimer();
// A key pressed in the main window: a SOUND that is waiting for its
// duration stops waiting now.
void endsoundwait();
// resetconsole: SOUND falls back to wave set 1 and a duration of 1 ms again.
void forgetlastsound();

// SOUND: plays the tones (Hz) together from wave set waveset for duration
// ms, handling window events meanwhile. Returns at once, remembering
// nothing, when the device sounds are off. Throws std::runtime_error
// "Wave '<name>' not found" when the bank lacks a wave; without a sound
// device or bank it is silent but still takes its time.
void playtones(const std::vector<double>& tones, double duration, double waveset);
// Play the wave "beep" or "click<n>" once and return when it has ended,
// handling meanwhile the window system's events but not the user's input
// (waitholdinginput): a close request ends the application at once, keys
// wait for after the sound.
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
