// The running app and the device: data folder, version, network reachability, quitting, and the
// operating system and model texts. Values come from the engine options and the host (uname,
// os-release on Linux); tests and the headless shell may set them. Main thread only.
#pragma once

#include <string>
#include <utility>

namespace quarvel {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2
};

class Application {
 public:
  // The app's writable folder, kept across runs (made by Engine::Initialise).
  [[nodiscard]] static const std::string& persistentDataPath() { return persistentDataPath_; }
  [[nodiscard]] static const std::string& version() { return version_; }
  [[nodiscard]] static NetworkReachability internetReachability() { return reachability_; }
  [[nodiscard]] static bool isQuitting() { return quitting_; }
  [[nodiscard]] static bool isMobilePlatform() { return false; }
  // Ends the run at the end of the current frame (at once outside a frame): OnApplicationQuit
  // on every component of active objects, disabled ones included, then the scenes' teardown.
  static void Quit();
  // True once a quit was asked for (the shell stops its loop when the engine has quit).
  [[nodiscard]] static bool quitRequested() { return quitRequested_; }
  // Frames a second the window's loop aims at: -1 for the platform's default (60 on the
  // desktop), else 1 or more. Read by the shell each frame, so a change takes effect at once. The
  // virtual clock of headless and scripted runs ignores it: its frames stay 1/60 s.
  [[nodiscard]] static int targetFrameRate() { return targetFrameRate_; }
  // Values of 0 and below all mean the platform's default.
  static void SetTargetFrameRate(int framesPerSecond) { targetFrameRate_ = framesPerSecond > 0 ? framesPerSecond : -1; }

  static void SetPersistentDataPath(std::string path) { persistentDataPath_ = std::move(path); }
  static void SetVersion(std::string value) { version_ = std::move(value); }
  static void SetInternetReachability(NetworkReachability value) { reachability_ = value; }

  // Engine side.
  static void Reset();
  static void MarkQuitting(bool requested, bool quitting) {
    quitRequested_ = requested;
    quitting_ = quitting;
  }

 private:
  static std::string persistentDataPath_;
  static std::string version_;
  static NetworkReachability reachability_;
  static bool quitRequested_;
  static bool quitting_;
  static int targetFrameRate_;
};

class SystemInfo {
 public:
  // "Linux <kernel release> <distribution> 64bit" on Linux.
  [[nodiscard]] static const std::string& operatingSystem();
  // "<product> (<vendor>)" from the firmware tables on Linux, else the machine type.
  [[nodiscard]] static const std::string& deviceModel();
  [[nodiscard]] static const std::string& deviceName();
  // Stable per machine (the machine id on Linux).
  [[nodiscard]] static const std::string& deviceUniqueIdentifier();

  static void SetOperatingSystem(std::string value);
  static void SetDeviceModel(std::string value);
  static void SetDeviceName(std::string value);
  static void SetDeviceUniqueIdentifier(std::string value);
  // Back to the host's values.
  static void Reset();

 private:
  static void Load();
  static bool loaded_;
  static std::string operatingSystem_;
  static std::string deviceModel_;
  static std::string deviceName_;
  static std::string deviceUniqueIdentifier_;
};

}  // namespace quarvel
