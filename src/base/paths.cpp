#include "base/paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/settings.h"
#include "modulestate/modulestate.h"

pathsstatetype pathsstate;

namespace {

const bool registered = registerreset([] { pathsstate.reset(); });

bool isfile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isfolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderof(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The XDG base directory rules: a variable that is unset, empty or not an
// absolute path counts as unset.
std::string xdgfolder(const std::string& value, const std::string& home, const char* fallback) {
  if (!value.empty() && value[0] == '/') return value;
  return home + "/" + fallback;
}

// Each missing folder of the path is made only for its user (0700), as the
// XDG rules ask for the base folders.
void makefolders(const std::string& path) {
  std::vector<std::string> missing;
  for (std::string p = path; !p.empty() && p != "/" && p != "."; p = folderof(p)) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return;
}

}  // namespace

pathsinput systempathsinput() {
  pathsinput in;
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) in.executablepath.assign(buffer, std::size_t(n));
  in.home = env("HOME");
  if (in.home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) in.home = pw->pw_dir;
  }
  in.xdgconfighome = env("XDG_CONFIG_HOME");
  in.xdgdatahome = env("XDG_DATA_HOME");
  in.installeddatafolder = ZELKRA_INSTALLED_DATADIR;
  return in;
}

pathslayout decidepaths(const pathsinput& in) {
  pathslayout out;
  const std::string bin = folderof(in.executablepath);
  const std::string besideini = settingsfilefor(in.executablepath);
  // An installation is known by its data folder beside the bin folder, not by
  // a file in it: a copy that lost sounds.dat must still know where it runs,
  // so that the message names the file it lacks where it was looked for and
  // the settings stay where they were.
  const std::string relative = folderof(bin) + "/share/zelkra";
  const bool portable =
      !isfolder(relative) && (isfile(besideini) || ::access(bin.c_str(), W_OK) == 0);
  if (portable) {
    out.settingsfile = besideini;
    return out;
  }
  out.installed = true;
  out.datafolder = isfolder(relative) ? relative : in.installeddatafolder;
  out.configfolder = xdgfolder(in.xdgconfighome, in.home, ".config") + "/zelkra";
  out.settingsfile = out.configfolder + "/zelkra.ini";
  out.userdatafolder = xdgfolder(in.xdgdatahome, in.home, ".local/share") + "/zelkra";
  return out;
}

void usepaths(const pathslayout& layout) {
  settingsstate.settingsfile = layout.settingsfile;
  pathsstate.datafolder = layout.datafolder;
  pathsstate.userdatafolder = layout.userdatafolder;
  if (!layout.installed) return;
  makefolders(layout.configfolder);
  makefolders(layout.userdatafolder);
}

std::string datafile(const std::string& name) {
  return pathsstate.datafolder.empty() ? name : pathsstate.datafolder + "/" + name;
}

std::string ramdatfile() {
  return pathsstate.userdatafolder.empty() ? "ram.dat" : pathsstate.userdatafolder + "/ram.dat";
}
