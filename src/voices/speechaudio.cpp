#include "voices/speechaudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <atomic>
#include <chrono>
#include <vector>

#include "audio/sounddevice.h"

namespace {

std::atomic<speechtracehook> tracehook{nullptr};

void trace(speechmoment moment) {
  if (speechtracehook hook = tracehook.load(std::memory_order_acquire)) hook(moment, speechclockns());
}

}  // namespace

void setspeechtrace(speechtracehook hook) { tracehook.store(hook, std::memory_order_release); }

std::int64_t speechclockns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

speechaudio::~speechaudio() {
  // The context may already be gone at exit; only a live current one is touched.
  if (source != 0 && alcGetCurrentContext() == context) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    if (!freebuffers.empty()) alDeleteBuffers(ALsizei(freebuffers.size()), freebuffers.data());
  }
}

bool speechaudio::ready() {
  ALCcontext* current = alcGetCurrentContext();
  // A new context may come at the address of the one closed before it: the
  // sound device counts its openings, and a context made elsewhere shows by
  // not knowing our source (queuing on it would fail, nothing would play, and
  // synthesis would wait for playback for ever).
  const unsigned long opened = sounddevice::openings();
  if (current != context || opened != opening || (current != nullptr && source != 0 && !alIsSource(source))) {
    // A new device (or none): the old source went with its context.
    context = current;
    opening = opened;
    source = 0;
    freebuffers.clear();
    queuedcounts.clear();
    queuedsamples = 0;
    running = false;
  }
  if (context == nullptr) return false;
  if (source == 0) {
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
      source = 0;
      return false;
    }
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  }
  return true;
}

void speechaudio::reclaim() {
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
    if (b != 0) freebuffers.push_back(b);
    if (!queuedcounts.empty()) {
      queuedsamples -= queuedcounts.front();
      queuedcounts.pop_front();
    }
  }
}

void speechaudio::queue(const short* samples, int count, int rate_hz) {
  ALuint b = 0;
  if (!freebuffers.empty()) {
    b = freebuffers.back();
    freebuffers.pop_back();
  } else {
    alGenBuffers(1, &b);
  }
  alBufferData(b, AL_FORMAT_MONO16, samples, ALsizei(count * sizeof(short)), rate_hz);
  alSourceQueueBuffers(source, 1, &b);
  queuedcounts.push_back(count);
  queuedsamples += count;
}

void speechaudio::write(const short* samples, int count, int rate_hz) {
  if (count <= 0) return;
  bool first = !running;
  running = true;
  if (first) heard = false;
  if (!ready()) {
    if (first) trace(speechmoment::firstsample);
    return;
  }
  reclaim();
  if (first) {
    // Speech right after a SOUND follows its tones, which may still be
    // sounding ahead of the UI thread.
    const int delay = int(sounddevice::startdelay_ms() * rate_hz / 1000);
    if (delay > 0) queue(std::vector<short>(std::size_t(delay), 0).data(), delay, rate_hz);
  }
  queue(samples, count, rate_hz);
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // Through the sound device, which wakes if it sleeps.
  if (state != AL_PLAYING) sounddevice::playsource(source);
  if (first) trace(speechmoment::firstsample);
}

void speechaudio::reset() {
  bool was = running;
  running = false;
  if (ready()) {
    sounddevice::stopsource(source);
    reclaim();
  }
  if (was) trace(speechmoment::silenced);
}

bool speechaudio::drained() {
  if (!running) return true;
  if (!ready()) {
    running = false;
    return true;
  }
  ALint state = 0, queued = 0, processed = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  if (state == AL_PLAYING || queued > processed) return false;
  reclaim();
  running = false;
  return true;
}

int speechaudio::aheadms(int rate_hz) {
  if (source == 0 || context == nullptr || rate_hz <= 0) return 0;
  reclaim();
  return int(queuedsamples * 1000 / rate_hz);
}

bool speechaudio::audible() {
  if (heard || !running) return true;
  if (!ready()) {
    heard = true;
  } else {
    ALint offset = 0, processed = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    heard = offset > 0 || processed > 0;
  }
  if (heard) trace(speechmoment::audible);
  return heard;
}
