// Sound timing, speech latency and the idle device's CPU, measured where
// users hear them.
//
// One program of SOUNDs runs twice, side by side: on OpenAL's null output,
// measured on the samples the sound layer sends to the output device; and
// through a private sound server, PulseAudio and then PipeWire with its
// PulseAudio service, measured on a recording of its sink's monitor. OpenAL
// chooses its outputs once per process, so each server run is a child
// process of the benchmark that prints its rows for the parent.
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "base/settings.h"
#include "bench.h"
#include "braille/brailletable.h"
#include "sound/sound.h"
#include "audio/sounddevice.h"
#include "voices/speechaudio.h"
#include "ui/ui.h"
#include "support/cpustalls.h"
#include "support/soundserver.h"
#include "dialogs/voicedialog.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/toneanalysis.h"

namespace {

namespace fs = std::filesystem;
constexpr int runs_each = 20;
constexpr float quiet = 0.002f;  // between sounds the output is digital silence

void pause_ms(int ms) {
  bool waiting = true;
  QTimer::singleShot(ms, [&] { waiting = false; });
  waitwhile(waiting);
}

std::string fmt(const char* f, double a, double b = 0, double c = 0, double d = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

// Share of a core the process uses while it waits in the event loop, less
// what a recording running meanwhile costs.
double idlecpu_percent(int ms, soundserver::recorder* recording = nullptr) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpuseconds() - (recording ? recording->cpuseconds() : 0);
  pause_ms(ms);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 100.0 * (cpuseconds() - (recording ? recording->cpuseconds() : 0) - c0) / wall;
}

// The SOUNDs of the program, in the order played.
enum class kind { single10, single50, single100, sweep, pair };

std::vector<kind> playprogram() {
  std::vector<kind> played;
  pause_ms(200);
  const struct {
    kind k;
    int ms;
  } singles[] = {{kind::single10, 10}, {kind::single50, 50}, {kind::single100, 100}};
  for (const auto& s : singles)
    for (int i = 0; i < runs_each; ++i) {
      playtones({1000}, s.ms, 1);
      played.push_back(s.k);
      pause_ms(60);
    }
  for (int i = 0; i < 5; ++i) {
    for (int f = 1600; f >= 600; f -= 50) playtones({double(f)}, 10, 1);
    played.push_back(kind::sweep);
    pause_ms(100);
  }
  for (int i = 0; i < 10; ++i) {
    // The engine switch (Ctrl+P): two SOUNDs of 50 ms.
    playtones({400}, 50, 3);
    playtones({600}, 50, 3);
    played.push_back(kind::pair);
    pause_ms(100);
  }
  pause_ms(300);
  return played;
}

struct stats {
  std::vector<double> v;
  double nominal = 0;
  void add(double x) { v.push_back(x); }
  double median() const {
    auto s = v;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
  double worst() const {
    double w = 0;
    for (double x : v) w = std::max(w, std::abs(x - nominal));
    return w;
  }
  double extreme() const {  // the value furthest from nominal
    double e = nominal;
    for (double x : v)
      if (std::abs(x - nominal) > std::abs(e - nominal)) e = x;
    return e;
  }
};

void durationrow(benchtable& table, const std::string& what, const stats& s, double tolerance_ms, std::size_t wanted) {
  if (s.v.empty()) {
    table.push_back({what, "could not measure: none of them was found in the recording",
                     fmt("%.0f +- %.0f ms", s.nominal, tolerance_ms), false});
    return;
  }
  std::string measured = fmt("median %.2f ms, worst %.2f ms", s.median(), s.extreme()) + " (" +
                         std::to_string(s.v.size()) + " of " + std::to_string(wanted) + ")";
  table.push_back({what, measured, fmt("%.0f +- %.0f ms", s.nominal, tolerance_ms),
                   s.worst() <= tolerance_ms && s.v.size() == wanted});
}

// Measures the program's sounds in x (mono at rate_hz) and adds the rows.
void programrows(benchtable& table, const std::string& where, const std::vector<float>& x, int rate_hz,
                 const std::vector<kind>& played) {
  const auto found = toneanalysis::sounds(x, rate_hz, quiet);
  stats s10{{}, 10}, s50{{}, 50}, s100{{}, 100}, sweep{{}, 210}, pairtone{{}, 50};
  int breaks = 0, strange = 0;
  for (const auto& s : found) {
    breaks += s.breaks;
    const auto& t = s.tones;
    auto near = [](double f, double want) { return std::abs(f - want) <= want * 0.02; };
    if (t.size() == 1 && near(t[0].frequency_hz, 1000)) {
      const double len = s.length_ms();
      (len < 30 ? s10 : len < 75 ? s50 : s100).add(len);
    } else if (t.size() == 21 && near(t.front().frequency_hz, 1600) && near(t.back().frequency_hz, 600)) {
      sweep.add(s.length_ms());
    } else if (t.size() == 2 && near(t[0].frequency_hz, 400) && near(t[1].frequency_hz, 600)) {
      pairtone.add(t[0].length_ms());
      pairtone.add(t[1].length_ms());
    } else {
      ++strange;
    }
  }
  const auto count = [&](kind k) { return std::size_t(std::count(played.begin(), played.end(), k)); };
  durationrow(table, where + ": SOUND 10 ms, length", s10, 1, count(kind::single10));
  durationrow(table, where + ": SOUND 50 ms, length", s50, 1, count(kind::single50));
  durationrow(table, where + ": SOUND 100 ms, length", s100, 1, count(kind::single100));
  durationrow(table, where + ": falling sweep 21 x 10 ms, length", sweep, 2, count(kind::sweep));
  durationrow(table, where + ": engine switch 50 + 50 ms, each tone", pairtone, 1, 2 * count(kind::pair));
  std::string measured = std::to_string(breaks) + " in " + std::to_string(found.size()) + " sounds";
  if (strange) measured += ", " + std::to_string(strange) + " sounds of no expected shape";
  table.push_back({where + ": breaks inside tones", measured, "0", breaks == 0 && strange == 0});
}

double ms(std::int64_t ns) { return double(ns) / 1e6; }

// When the mixer last played past the first samples of speech.
std::atomic<std::int64_t> speechmixed{0};
void recordspeechmoment(speechmoment moment, std::int64_t ns) {
  if (moment == speechmoment::audible) speechmixed.store(ns);
}

// The median, 95th percentile and worst of v; limit (when above 0) is what
// the 95th percentile must not pass.
void statrow(benchtable& table, const std::string& what, std::vector<double> v, double limit) {
  const std::string target = limit > 0 ? fmt("p95 <= %.0f ms", limit) : "";
  if (v.empty()) {
    table.push_back({what, "could not measure: no speech was found after the keys", target, false});
    return;
  }
  std::sort(v.begin(), v.end());
  const double p95 = v[std::min(v.size() - 1, std::size_t(0.95 * double(v.size())))];
  table.push_back({what,
                   fmt("median %.1f ms, p95 %.1f ms, worst %.1f ms (n=%.0f)", v[v.size() / 2], p95, v.back(),
                       double(v.size())),
                   target, limit <= 0 || p95 <= limit});
}

// What was heard and when each sample was: a recording of the server's
// sink, or what the sound layer sent to the null output and when each
// sample was due there (behind our queue, plus OpenAL's own latency).
class hearing {
 public:
  virtual ~hearing() = default;
  virtual std::vector<float> samples() = 0;
  virtual std::int64_t timeofsample(std::size_t n) = 0;
  virtual long sampleattime(std::int64_t t_ns) = 0;
};

class recordedhearing : public hearing {
 public:
  explicit recordedhearing(soundserver::recorder& r) : r_(r) {}
  std::vector<float> samples() override { return r_.samples(); }
  std::int64_t timeofsample(std::size_t n) override { return r_.timeofsample(n); }
  long sampleattime(std::int64_t t_ns) override { return long(r_.sampleattime(t_ns)); }

 private:
  soundserver::recorder& r_;
};

class senthearing : public hearing {
 public:
  explicit senthearing(double outputlatency_ms)
      : rate_(sounddevice::rate_hz()), latency_ns_(std::int64_t(std::max(0.0, outputlatency_ms) * 1e6)) {
    sounddevice::takecapture();
    sounddevice::tap(true);
  }
  ~senthearing() override { sounddevice::tap(false); }
  std::vector<float> samples() override {
    std::vector<sounddevice::tapmark> m;
    const auto more = sounddevice::takecapture(m);
    for (auto k : m) marks_.push_back({k.sample + x_.size(), k.due_ns + latency_ns_});
    x_.insert(x_.end(), more.begin(), more.end());
    return x_;
  }
  std::int64_t timeofsample(std::size_t n) override {
    auto k = std::upper_bound(marks_.begin(), marks_.end(), n,
                              [](std::size_t v, const sounddevice::tapmark& m) { return v < m.sample; });
    if (k == marks_.begin()) return 0;
    --k;
    return k->due_ns + std::int64_t(double(n - k->sample) * 1e9 / rate_);
  }
  long sampleattime(std::int64_t t_ns) override {
    samples();
    // Within the stretch due last before t_ns, but not past its end: nothing
    // was sent while the output was idle.
    std::size_t i = 0;
    while (i < marks_.size() && marks_[i].due_ns <= t_ns) ++i;
    if (i == 0) return 0;
    const auto& k = marks_[i - 1];
    const std::size_t end = i < marks_.size() ? marks_[i].sample : x_.size();
    return long(std::min<double>(double(end), double(k.sample) + double(t_ns - k.due_ns) * rate_ / 1e9));
  }

 private:
  int rate_;
  std::int64_t latency_ns_;
  std::vector<float> x_;
  std::vector<sounddevice::tapmark> marks_;
};

// Key press -> first audible sample of its echo, from what was heard: after
// an idle pause (the device asleep) and right after the previous echo.
void speechlatencyrows(benchtable& table, const std::string& where, hearing& heard) {
  settingsstate.sapi5 = false;
  settingsstate.voiceallowed = true;
  speechstate.makevoiceenumerator = createespeakvoices;
  sapi4startup();
  if (!voiceenumeratorexists()) {
    table.push_back({where + ": key -> speech heard", "could not measure: espeak-ng is not available", "", false});
    return;
  }
  if (voicedialog == nullptr) createvoicedialog();
  setspeechtrace(recordspeechmoment);
  fillvoicelist();
  selectvoice();
  speechstate.keynames[0] = {'a', "a"};
  speakwait("start");
  std::vector<double> afterpause, afterecho, mixed;
  for (int round = 0; round < 16; ++round) {
    const bool idle = round % 2 == 0;
    if (idle) {
      pause_ms(1500);
      for (int i = 0; i < 40 && !sounddevice::sleeping(); ++i) pause_ms(50);
    } else {
      pause_ms(150);
    }
    const std::int64_t t0 = soundserver::clockns();
    stopspeech();
    speakkey("a");
    waitwhile(speechstate.sapi4speaking);
    const std::int64_t heardmix = speechmixed.load();
    pause_ms(300);  // until the echo has reached the recording
    const auto x = heard.samples();
    // The sample heard at t0 is placed at most a sink block late: look from a little before.
    const long from = std::max<long>(0, heard.sampleattime(t0) - sounddevice::rate_hz() / 50);
    const long at = toneanalysis::onset(x, 0.01f, from);
    if (at < 0) continue;
    const double latency = ms(heard.timeofsample(std::size_t(at)) - t0);
    (idle ? afterpause : afterecho).push_back(latency);
    if (heardmix > t0) mixed.push_back(ms(heardmix - t0));
  }
  // Heard through a sound server, a key's echo should follow it within 10 ms.
  const double limit = dynamic_cast<recordedhearing*>(&heard) ? 10 : 0;
  statrow(table, where + ": key -> first audible speech sample, after 1.5 s idle", afterpause, limit);
  statrow(table, where + ": key -> first audible speech sample, right after an echo", afterecho, limit);
  statrow(table, where + ": key -> first speech sample mixed (before the output)", mixed, 0);
}

// What the server path adds: OpenAL's own figure for the output, our queue
// in front of it, and PulseAudio's figures for the stream while it plays.
void latencyrows(benchtable& table) {
  bool playing = true;
  QTimer::singleShot(0, [&] {
    pause_ms(300);
    table.push_back({"sound server: OpenAL output latency (AL_SOFT_source_latency)",
                     fmt("%.1f ms", sounddevice::outputlatency_ms()), "", true});
    std::string pactl;
    if (FILE* p = ::popen("pactl list sink-inputs 2>/dev/null", "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, p)) {
        std::string l = line;
        if (l.find("Latency:") != std::string::npos) pactl += l.substr(l.find_first_not_of(" \t"));
      }
      ::pclose(p);
    }
    double buffer_us = -1, sink_us = -1;
    std::sscanf(pactl.c_str(), "Buffer Latency: %lf usec\nSink Latency: %lf usec", &buffer_us, &sink_us);
    table.push_back({"sound server: the server's figures for our stream (buffer + sink latency)",
                     buffer_us < 0 ? std::string("could not read it from pactl")
                                   : fmt("%.1f + %.1f ms", buffer_us / 1000, sink_us / 1000),
                     "", buffer_us >= 0});
    playing = false;
    TimerTimer();
  });
  playtones({1000}, 5000, 1);
  (void)playing;
  table.push_back({"sound layer: its queue before the output; a SOUND after silence starts this much later",
                   fmt("%.0f ms; %.0f ms", sounddevice::queue_ms(), sounddevice::lead_ms()), "", true});
}

// The server killed while a SOUND waits and started again 1.2 s later: how
// soon after it was started again the output is open, the SOUND's tone is
// queued to it again, and the output takes it steadily again (this last
// includes the new server's own start: a fresh null sink's first second).
void returnrows(benchtable& table, pid_t& server, const std::string& folder) {
  std::int64_t launched = 0, reopened = 0;
  bool restarted = true;
  sounddevice::takecapture();
  sounddevice::tap(true);
  QTimer::singleShot(300, [&] { soundserver::stop(server); });
  QTimer::singleShot(1500, [&] {
    launched = soundserver::clockns();
    server = soundserver::start(folder);
    restarted = server != 0;
  });
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (launched && !reopened && sounddevice::connected()) reopened = soundserver::clockns();
  });
  poll.start();
  playtones({1000}, 5000, 1);
  poll.stop();
  std::vector<sounddevice::tapmark> marks;
  const auto x = sounddevice::takecapture(marks);
  sounddevice::tap(false);
  // The first stretch sent after the launch, and the first one from which
  // on the output takes a block every few milliseconds.
  std::size_t first = 0;
  while (first < marks.size() && marks[first].due_ns < launched) ++first;
  std::size_t steady = first;
  while (steady + 1 < marks.size() && marks[steady + 1].due_ns - marks[steady].due_ns > 20000000) ++steady;
  const std::string what = "sound server: killed mid-SOUND, started again -> output open, tone queued, flowing";
  if (!restarted || !launched) {
    table.push_back({what, "could not measure: the server did not start again", "<= 2000 ms", false});
    return;
  }
  if (!reopened || steady + 1 >= marks.size()) {
    table.push_back({what, "the sound did not come back within the SOUND's 5 s", "<= 2000 ms", false});
    return;
  }
  const std::size_t end = first + 1 < marks.size() ? marks[first + 1].sample : x.size();
  const bool tone = toneanalysis::onset({x.begin() + long(marks[first].sample), x.begin() + long(end)}, quiet) >= 0;
  const double flowing = ms(marks[steady].due_ns - launched);
  table.push_back({what,
                   fmt("%.0f ms, %.0f ms, %.0f ms", ms(reopened - launched), ms(marks[first].due_ns - launched),
                       flowing) +
                       (tone ? "" : " (no tone in what was sent)"),
                   "<= 2000 ms", tone && flowing <= 2000});
}

void idlerow(benchtable& table, const std::string& where, soundserver::recorder* recorder = nullptr) {
  for (int i = 0; i < 60 && !sounddevice::sleeping(); ++i) pause_ms(50);
  const double percent = idlecpu_percent(3000, recorder);
  table.push_back({where + ": open idle device (asleep), CPU over 3 s", percentofcore(percent), "<= 0.2 %",
                   sounddevice::sleeping() && percent <= 0.2});
}

// The parent's side of a server run: its rows, each named by the server, or
// why there are none.
void serverrows(benchtable& table, soundserver::kind server) {
  const std::string self = benchbindir() + "/zelkra-bench";
  const std::string label = std::string("sound server (") + soundserver::name(server) + ")";
  const std::string which = server == soundserver::kind::pipewire ? "pipewire" : "pulseaudio";
  const std::string log = (fs::temp_directory_path() / ("zelkra-bench-soundserver-" + which + ".log")).string();
  const std::string command =
      "ALSOFT_DRIVERS=pulse ZELKRA_SOUND_SERVER=" + which + " '" + self + "' --sound-server-child 2>'" + log + "'";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    table.push_back({label, "could not measure: the child process did not start", "", false});
    return;
  }
  char line[1024];
  int rows = 0;
  while (std::fgets(line, sizeof line, p)) {
    std::string l = line;
    if (l.rfind("row\t", 0) != 0) continue;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    std::vector<std::string> f;
    std::stringstream in(l.substr(4));
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    if (f.size() != 4) continue;
    if (f[0].rfind("sound server", 0) == 0) f[0] = label + f[0].substr(12);
    table.push_back({f[0], f[1], f[2], f[3] == "1"});
    ++rows;
  }
  const int status = ::pclose(p);
  if (rows == 0)
    table.push_back({label, "could not measure: the child ended with status " + std::to_string(status) +
                                " and no rows; see " + log,
                     "", false});
}

}  // namespace

void benchsound(benchtable& table) {
  const bool sounds = settingsstate.zelkrasounds;
  const int volume = settingsstate.sndvolume;
  QTimer* const timer = soundstate.soundtimer;
  settingsstate.zelkrasounds = true;
  settingsstate.sndvolume = 0;
  soundstate.soundtimer = nullptr;
  const std::string bank = benchbindir() + "/sounds.dat";

  try {
    sounddevice::open();
    wavebank::load(bank);
    sounddevice::tap(true);
    const auto played = playprogram();
    programrows(table, "null device", sounddevice::takecapture(), sounddevice::rate_hz(), played);
    sounddevice::tap(false);
    idlerow(table, "null device");
    sounddevice::hold();
    table.push_back({"null device: open idle device held awake, CPU over 3 s", percentofcore(idlecpu_percent(3000)),
                     "", true});
    sounddevice::release();
    senthearing sent(sounddevice::outputlatency_ms());
    speechlatencyrows(table, "null device", sent);
  } catch (const std::exception& e) {
    table.push_back({"null device: SOUND", std::string("could not measure: ") + e.what(), "", false});
  }
  sounddevice::close();
  serverrows(table, soundserver::kind::pulseaudio);
  serverrows(table, soundserver::kind::pipewire);

  settingsstate.zelkrasounds = sounds;
  settingsstate.sndvolume = volume;
  soundstate.soundtimer = timer;
}

int benchsoundserverchild(int argc, char** argv) {
  benchtable table;
  auto print = [&] {
    for (const auto& r : table)
      std::printf("row\t%s\t%s\t%s\t%d\n", r.what.c_str(), r.measured.c_str(), r.target.c_str(), r.ok ? 1 : 0);
    std::fflush(stdout);
  };
  const std::string folder = (fs::temp_directory_path() / ("zelkra-bench-pulse-" + std::to_string(::getpid()))).string();
  pid_t server = soundserver::start(folder);
  if (server == 0) {
    table.push_back({"sound server", std::string("could not measure: the private ") +
                                         soundserver::name(soundserver::chosen()) +
                                         " server did not start (are pulseaudio, or pipewire, wireplumber and "
                                         "pipewire-pulse, installed?)",
                     "", false});
    print();
    return 0;
  }
  {
    ZelkraApplication app(argc, argv);
    systemvoiceautospawn = false;
    settingsstate.zelkrasounds = true;
    settingsstate.sndvolume = 0;
    soundserver::recorder recorder;
    try {
      if (!recorder.start()) throw std::runtime_error("parec recorded nothing");
      sounddevice::open();
      wavebank::load(benchbindir() + "/sounds.dat");
      sounddevice::tap(true);
      const std::size_t first = recorder.size();
      // A processor the machine stops for longer than the server's buffer
      // changes what arrives whatever the program does: the rows say so.
      // (Its probes wake every millisecond: they stop before the CPU rows.)
      std::vector<cpustalls::stall> stalls;
      bool watched = false;
      const long underrunsbefore = soundserver::underruns(folder);
      const auto played = [&] {
        cpustalls::watch machine(8);
        auto p = playprogram();
        stalls = machine.stalls();
        watched = machine.able();
        return p;
      }();
      const long serverunderruns = soundserver::underruns(folder) - underrunsbefore;
      const auto sent = sounddevice::takecapture();
      sounddevice::tap(false);
      auto heard = recorder.samples();
      heard.erase(heard.begin(), heard.begin() + long(std::min(first, heard.size())));
      programrows(table, "sound server", heard, soundserver::rate_hz, played);
      // Sound by sound, what arrived against what was sent.
      const auto s1 = toneanalysis::sounds(sent, soundserver::rate_hz, quiet);
      const auto s2 = toneanalysis::sounds(heard, soundserver::rate_hz, quiet);
      int differ = 0;
      const std::size_t n = std::min(s1.size(), s2.size());
      auto cut = [](const std::vector<float>& x, const toneanalysis::sound& s) {
        const long perms = soundserver::rate_hz / 1000;
        const long a = std::max(0L, long(s.start_ms * perms) - perms);
        const long b = std::min(long(x.size()), long(s.end_ms * perms) + perms);
        return std::vector<float>(x.begin() + a, x.begin() + b);
      };
      for (std::size_t i = 0; i < n; ++i)
        if (toneanalysis::unexplained(cut(sent, s1[i]), cut(heard, s2[i]), quiet) > 1e-3) ++differ;
      table.push_back({"sound server: sounds that arrived changed (dropped or inserted samples)",
                       std::to_string(differ) + " of " + std::to_string(n) +
                           (s1.size() == s2.size() ? std::string() : ", and " + std::to_string(s1.size()) +
                                                                         " sent against " + std::to_string(s2.size()) + " heard"),
                       "0", differ == 0 && s1.size() == s2.size()});
      double longest = 0;
      for (const auto& st : stalls) longest = std::max(longest, st.length_ms);
      table.push_back({"sound server: the machine's processor stops over 8 ms while the sounds played",
                       !watched ? std::string("could not watch: no real-time priority")
                                       : std::to_string(stalls.size()) + (stalls.empty() ? "" : fmt(", longest %.0f ms", longest)),
                       "", true});
      table.push_back({"sound server: times a stream ran out at the server while the sounds played (OpenAL or the "
                       "server held off its processor)",
                       std::to_string(serverunderruns), "", true});
      table.push_back({"sound server: times our queue to the output ran dry", std::to_string(sounddevice::underruns()),
                       "0", sounddevice::underruns() == 0});
      table.push_back({"sound server: SOUNDs that came too late to follow the one before",
                       std::to_string(sounddevice::latesounds()), "0", sounddevice::latesounds() == 0});
      idlerow(table, "sound server", &recorder);
      recordedhearing recording(recorder);
      speechlatencyrows(table, "sound server", recording);
      latencyrows(table);
      recorder.stop();
      returnrows(table, server, folder);
    } catch (const std::exception& e) {
      table.push_back({"sound server", std::string("could not measure: ") + e.what(), "", false});
    }
    recorder.stop();
    print();
    speechstate.ttsengine.reset();
    sounddevice::close();
  }
  soundserver::stop(server);
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::fflush(nullptr);
  std::_Exit(0);
}
