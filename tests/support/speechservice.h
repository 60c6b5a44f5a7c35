// A speech-dispatcher of our own for the tests and the benchmark: the stock
// configuration waits forever for a sound card, so this one speaks with
// espeak-ng into libao's null driver (or, when asked, into the sound server
// that PULSE_SERVER names) and listens on a private socket.
#pragma once
#include <string>
#include <sys/types.h>

// Starts the service with its configuration, log and socket in folder and
// libao's settings in home (its HOME). On success sets SPEECHD_ADDRESS to the
// socket and returns the service's process id; 0 when it did not start.
enum class speechserviceaudio { nowhere, soundserver };
pid_t startprivatespeechservice(const std::string& folder, const std::string& home,
                                speechserviceaudio audio = speechserviceaudio::nowhere);

// Kills the service at once, as a crash would, and reaps it.
void stopprivatespeechservice(pid_t& pid);
