#include "support/speechservice.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

pid_t startprivatespeechservice(const std::string& folder, const std::string& home, speechserviceaudio audio) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  fs::create_directories(home, ec);
  fs::copy(std::string(ZELKRA_SPEECHD_CONF) + "/speechd.conf", folder + "/speechd.conf", ec);
  fs::copy("/etc/speech-dispatcher/modules", folder + "/modules", fs::copy_options::recursive, ec);
  fs::copy("/etc/speech-dispatcher/clients", folder + "/clients", fs::copy_options::recursive, ec);
  std::ofstream(home + "/.libao") << "default_driver=null\n";
  if (audio == speechserviceaudio::soundserver) {
    // As a desktop's service speaks: through the sound server, here the one
    // PULSE_SERVER names in our environment.
    std::ifstream in(folder + "/speechd.conf");
    std::string conf, line;
    while (std::getline(in, line))
      conf += (line.rfind("AudioOutputMethod", 0) == 0 ? std::string("AudioOutputMethod \"pulse\"") : line) + "\n";
    in.close();
    std::ofstream(folder + "/speechd.conf") << conf;
  }

  const std::string socket = folder + "/sd.sock";
  const std::string log = folder + "/speechd.log";
  const char* argv[] = {"speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S",
                        socket.c_str(), "-C", folder.c_str(), nullptr};
  // Our environment with HOME pointing at home, and a runtime folder of its
  // own: the service refuses to start beside one that shares its pid file.
  const std::string runtime = folder + "/run";
  fs::create_directories(runtime, ec);
  fs::permissions(runtime, fs::perms::owner_all, ec);
  std::vector<std::string> env{"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
      env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Its output goes to a file: a pipe of a test runner kept open by the
  // service's module would hold the run.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "speech-dispatcher", &files, nullptr, const_cast<char**>(argv),
                             envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return 0;
  // It lists every voice of its modules before it listens: on a loaded
  // machine that took over 5 s. Up to 30 s, while it runs.
  for (int i = 0; i < 3000 && !fs::exists(socket); ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return 0;  // it ended: see its log
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!fs::exists(socket)) {
    stopprivatespeechservice(pid);
    return 0;
  }
  ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
  return pid;
}

void stopprivatespeechservice(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
}
