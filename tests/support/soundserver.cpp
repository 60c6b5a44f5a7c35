#include "support/soundserver.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

extern char** environ;

namespace soundserver {

namespace {

namespace fs = std::filesystem;

// Our environment with the given variables replaced.
std::vector<std::string> environment(const std::vector<std::string>& replace) {
  std::vector<std::string> env = replace;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& r : replace)
      if (std::strncmp(*e, r.c_str(), r.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.emplace_back(*e);
  }
  return env;
}

// Starts a program with stdin from /dev/null, stdout to out and stderr to err
// (/dev/null for -1), which dies with this process even if it crashes, so
// that nothing is left running behind a failed test.
pid_t spawn(const std::vector<const char*>& argv, std::vector<std::string> env, int out, int err) {
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(out, 1);
    ::dup2(err >= 0 ? err : none, 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

bool accepts(const std::string& socketpath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketpath.c_str(), sizeof addr.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

void reap(pid_t& pid, int signal) {
  if (pid <= 0) return;
  ::kill(pid, signal);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
}

}  // namespace

std::int64_t clockns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

kind chosen() {
  const char* e = std::getenv("ZELKRA_SOUND_SERVER");
  return e && std::strcmp(e, "pipewire") == 0 ? kind::pipewire : kind::pulseaudio;
}

const char* name(kind k) { return k == kind::pipewire ? "PipeWire" : "PulseAudio"; }

namespace {

// Each server's companions (PipeWire's daemon, its session manager and
// their bus), stopped with it.
std::map<pid_t, std::vector<pid_t>> companions;

// Waits up to 10 s for a socket to accept, while pid lives.
bool awaitsocket(const std::string& socketpath, pid_t pid) {
  for (int i = 0; i < 1000 && !accepts(socketpath); ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return accepts(socketpath);
}

// Runs a short command to its end; its standard output, or "" if it failed.
std::string runcommand(const std::vector<const char*>& argv, const std::vector<std::string>& env) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return "";
  pid_t pid = spawn(argv, environment(env), pipefd[1], -1);
  ::close(pipefd[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  ::close(pipefd[0]);
  int status = 1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

// Like a desktop's server, which its session gives real-time priority, the
// private one asks for it (granted where the system allows). It logs at the
// debug level, the one level that reports a stream's underruns. Its sink does
// not rewind: what its monitor has already handed to our recorder cannot be
// taken back, so a rewind would leave in the recording a mix that a sound
// card, playing only the rewritten stretch, never plays.
pid_t startpulseaudio(const std::string& folder, int log) {
  return spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=yes", "--high-priority=yes", "--log-level=4",
                "--load=module-null-sink sink_name=cap rate=48000 channels=1 norewinds=1",
                "--load=module-native-protocol-unix auth-anonymous=1"},
               environment({"XDG_RUNTIME_DIR=" + folder, "HOME=" + folder + "/home"}), log, log);
}

// PipeWire as a desktop session runs it: the daemon, WirePlumber (which
// links streams to sinks, and exits without a session bus) and the
// PulseAudio service, each in our runtime folder. Its PulseAudio service
// logs its own topic at the debug level, where a stream's underruns are
// reported; the daemons take real-time priority themselves where allowed.
// The null sink is made through the PulseAudio service, as a user's pactl
// would, and made the default; the server counts as up once WirePlumber has
// taken it as the default, so a stream opened then is linked to it.
pid_t startpipewire(const std::string& folder, int log, int sessionmanagerlate_ms) {
  std::vector<pid_t> started;
  auto fail = [&] {
    for (auto it = started.rbegin(); it != started.rend(); ++it) reap(*it, SIGKILL);
    return pid_t(0);
  };
  const std::string bus = folder + "/bus";
  ::unlink(bus.c_str());
  const std::vector<std::string> base{"XDG_RUNTIME_DIR=" + folder, "HOME=" + folder + "/home",
                                      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus};
  const std::string address = "--address=unix:path=" + bus;
  started.push_back(spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", address.c_str()}, environment(base),
                          log, log));
  if (!started.back() || !awaitsocket(bus, started.back())) return fail();
  started.push_back(spawn({"pipewire"}, environment(base), log, log));
  if (!started.back() || !awaitsocket(folder + "/pipewire-0", started.back())) return fail();
  auto startsessionmanager = [&] {
    started.insert(started.end() - (sessionmanagerlate_ms > 0 ? 1 : 0),
                   spawn({"wireplumber"}, environment(base), log, log));
    return std::find(started.begin(), started.end(), 0) == started.end();
  };
  if (sessionmanagerlate_ms <= 0 && !startsessionmanager()) return fail();
  auto pulse = base;
  pulse.push_back("PIPEWIRE_DEBUG=2,mod.protocol-pulse:4");
  started.push_back(spawn({"pipewire-pulse"}, environment(pulse), log, log));
  if (!started.back() || !awaitsocket(folder + "/pulse/native", started.back())) return fail();
  if (sessionmanagerlate_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(sessionmanagerlate_ms));
    if (!startsessionmanager()) return fail();
  }
  auto client = base;
  client.push_back("PULSE_SERVER=unix:" + folder + "/pulse/native");
  if (runcommand({"pactl", "load-module", "module-null-sink", "sink_name=cap", "rate=48000", "channels=1"}, client)
          .empty())
    return fail();
  runcommand({"pactl", "set-default-sink", "cap"}, client);
  for (int i = 0; i < 1000 && runcommand({"pactl", "get-default-sink"}, client) != "cap\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (runcommand({"pactl", "get-default-sink"}, client) != "cap\n") return fail();
  const pid_t server = started.back();
  started.pop_back();
  companions[server] = started;
  return server;
}

}  // namespace

pid_t start(const std::string& folder, kind k, int sessionmanagerlate_ms) {
  std::error_code ec;
  fs::create_directories(folder + "/home", ec);
  ::chmod(folder.c_str(), 0700);
  const std::string socket = folder + "/pulse/native";
  const std::string log = folder + "/pulse.log";
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out < 0) return 0;
  pid_t pid = k == kind::pipewire ? startpipewire(folder, out, sessionmanagerlate_ms) : startpulseaudio(folder, out);
  ::close(out);
  if (pid == 0) return 0;
  if (!awaitsocket(socket, pid)) {
    stop(pid);
    return 0;
  }
  ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  return pid;
}

void stop(pid_t& pid) {
  const pid_t server = pid;
  reap(pid, SIGKILL);
  auto it = companions.find(server);
  if (it == companions.end()) return;
  for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) reap(*c, SIGKILL);
  companions.erase(it);
}

long underruns(const std::string& folder) {
  std::ifstream log(folder + "/pulse.log");
  long n = 0;
  // PulseAudio: "Underrun on '<stream>'" when a stream's queue runs out at
  // the server, "Implicit underrun of '<stream>'" when the sink asked for
  // more than it had. PipeWire's PulseAudio service: "[<stream>] underrun
  // read:..." at every cycle that found the stream short, so a run of them
  // less than 50 ms apart is one.
  std::map<std::string, double> lastat;
  for (std::string line; std::getline(log, line);) {
    if (line.find("Underrun on '") != std::string::npos || line.find("Implicit underrun of '") != std::string::npos) {
      ++n;
      continue;
    }
    const auto at = line.find("] underrun read:");
    if (at == std::string::npos) continue;
    const auto open = line.rfind('[', at);
    const std::string stream = open == std::string::npos ? "" : line.substr(open, at - open);
    double seconds = 0;
    std::sscanf(line.c_str(), "[%*c][%lf]", &seconds);
    auto last = lastat.find(stream);
    if (last == lastat.end() || seconds - last->second > 0.05) ++n;
    lastat[stream] = seconds;
  }
  return n;
}

recorder::~recorder() { stop(); }

bool recorder::start() {
  stop();
  {
    std::lock_guard l(lock_);
    samples_.clear();
    origins_.clear();
  }
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_ = spawn({"parec", "-d", "cap.monitor", "--latency-msec=20", "--format=s16le", "--rate=48000",
                "--channels=1", "--raw"},
               environment({}), pipefd[1], -1);
  ::close(pipefd[1]);
  if (pid_ == 0) {
    ::close(pipefd[0]);
    return false;
  }
  fd_ = pipefd[0];
  ended_ = false;
  reader_ = std::thread([this] { read(); });
  for (int i = 0; i < 1000 && size() == 0 && !ended_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return size() > 0;
}

void recorder::read() {
  std::vector<char> buf(1 << 14);
  std::size_t carry = 0;  // a byte of a sample split between reads
  std::int64_t lastarrival = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buf.data() + carry, buf.size() - carry);
    const std::int64_t arrived = clockns();
    if (n <= 0) break;
    std::size_t bytes = carry + std::size_t(n);
    std::lock_guard l(lock_);
    // The null sink wakes when what it rendered has played, and renders the
    // next stretch from that moment on: the first sample of each burst of
    // data is heard as it arrives, give or take the sink's wake-up.
    if (arrived - lastarrival > 2000000)
      origins_.push_back(arrived - std::int64_t(double(samples_.size()) * 1e9 / rate_hz));
    lastarrival = arrived;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      std::int16_t v;
      std::memcpy(&v, buf.data() + i, 2);
      samples_.push_back(float(v) / 32768.0f);
    }
    carry = bytes % 2;
    if (carry) buf[0] = buf[bytes - 1];
  }
  ended_ = true;
}

std::vector<float> recorder::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::lock_guard l(lock_);
  return samples_;
}

std::size_t recorder::size() {
  std::lock_guard l(lock_);
  return samples_.size();
}

std::vector<float> recorder::samples() {
  std::lock_guard l(lock_);
  return samples_;
}

// A burst now and then comes early (the sink woken ahead of its time by a
// new stream or a rewind), and most come a little late (the reader's own
// wake-up): a low percentile of them pins the clock.
std::int64_t recorder::originlocked() {
  if (origins_.empty()) return 0;
  std::vector<std::int64_t> v = origins_;
  const auto k = v.begin() + long(v.size() / 50);
  std::nth_element(v.begin(), k, v.end());
  return *k;
}

std::int64_t recorder::timeofsample(std::size_t n) {
  std::lock_guard l(lock_);
  return originlocked() + std::int64_t(double(n) * 1e9 / rate_hz);
}

double recorder::cpuseconds() {
  if (!reader_.joinable()) return 0;
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(reader_.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

std::int64_t recorder::sampleattime(std::int64_t t_ns) {
  std::lock_guard l(lock_);
  return std::int64_t(double(t_ns - originlocked()) * rate_hz / 1e9);
}

}  // namespace soundserver
