/*
 * Keeps the process-wide state of the app and the texts that describe the host. The app values are
 * plain statics with fixed start values. The host texts are gathered in one go by SystemInfo::Load
 * at the first access and then kept, so later getters do no file or system calls until Reset.
 */
#include "platform/engine/Application.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quarvel {

std::string Application::persistentDataPath_;
std::string Application::version_ = "1.0.0";
NetworkReachability Application::reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork;
bool Application::quitRequested_ = false;
bool Application::quitting_ = false;
int Application::targetFrameRate_ = -1;

void Application::Reset() {
  // Repeats the initialisers above; a start value changed in one place only would make the state
  // after a Reset differ from that of a fresh process.
  persistentDataPath_.clear();
  version_ = "1.0.0";
  reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork;
  quitRequested_ = false;
  quitting_ = false;
  targetFrameRate_ = -1;
}

bool SystemInfo::loaded_ = false;
std::string SystemInfo::operatingSystem_;
std::string SystemInfo::deviceModel_;
std::string SystemInfo::deviceName_;
std::string SystemInfo::deviceUniqueIdentifier_;

namespace {

// A file that cannot be opened gives an empty text, the same as a blank first line. Load takes
// empty as "not available" and uses its fallback.
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// A value of /etc/os-release without its quotes.
std::string OsRelease(const std::string& key) {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    // Compares at position 0 only and includes the '=', so the key NAME matches "NAME=..." but not
    // "PRETTY_NAME=...".
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    // The length check keeps a value of a single quote from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

}  // namespace

void SystemInfo::Load() {
  if (loaded_) return;
  loaded_ = true;
  utsname host{};
  const bool hasHost = uname(&host) == 0;
  std::string release = hasHost ? host.release : "";
  // "6.1.0-18-amd64" reads as "6.1" in the reference engine's text.
  if (auto dot = release.find('.'); dot != std::string::npos) {
    // Finds the end of the second number: index 3 in the example above, so three characters stay.
    // For plain "6.1" nothing is found and substr keeps the whole text.
    auto second = release.find_first_not_of("0123456789", dot + 1);
    release = release.substr(0, second);
  }
  std::ostringstream os;
  os << (hasHost ? host.sysname : "Linux");
  if (!release.empty()) os << ' ' << release;
  const std::string distro = OsRelease("NAME");
  const std::string distroVersion = OsRelease("VERSION_ID");
  if (!distro.empty()) os << ' ' << distro;
  if (!distroVersion.empty()) os << ' ' << distroVersion;
  os << (sizeof(void*) == 8 ? " 64bit" : " 32bit");
  operatingSystem_ = os.str();

  const std::string product = FirstLine("/sys/class/dmi/id/product_name");
  const std::string vendor = FirstLine("/sys/class/dmi/id/sys_vendor");
  if (!product.empty()) {
    deviceModel_ = vendor.empty() ? product : product + " (" + vendor + ")";
  } else {
    deviceModel_ = hasHost ? host.machine : "PC";
  }
  char name[256] = {};
  // One byte is held back and the buffer starts zeroed, so a name cut off at the limit still ends
  // in a null.
  deviceName_ = gethostname(name, sizeof name - 1) == 0 ? name : "localhost";
  deviceUniqueIdentifier_ = FirstLine("/etc/machine-id");
  // Without a machine id the identifier is only as unique as the host name, and changes with it.
  if (deviceUniqueIdentifier_.empty()) deviceUniqueIdentifier_ = deviceName_;
}

const std::string& SystemInfo::operatingSystem() {
  Load();
  return operatingSystem_;
}
const std::string& SystemInfo::deviceModel() {
  Load();
  return deviceModel_;
}
const std::string& SystemInfo::deviceName() {
  Load();
  return deviceName_;
}
const std::string& SystemInfo::deviceUniqueIdentifier() {
  Load();
  return deviceUniqueIdentifier_;
}

void SystemInfo::SetOperatingSystem(std::string value) {
  // Loads first so that loaded_ is already true; otherwise the next getter would load the host's
  // text over the value set here. The other setters follow the same order.
  Load();
  operatingSystem_ = std::move(value);
}
void SystemInfo::SetDeviceModel(std::string value) {
  Load();
  deviceModel_ = std::move(value);
}
void SystemInfo::SetDeviceName(std::string value) {
  Load();
  deviceName_ = std::move(value);
}
void SystemInfo::SetDeviceUniqueIdentifier(std::string value) {
  Load();
  deviceUniqueIdentifier_ = std::move(value);
}

void SystemInfo::Reset() {
  // Load assigns all four texts, so every value given through a setter is replaced at once, not at
  // the next access.
  loaded_ = false;
  Load();
}

}  // namespace quarvel
