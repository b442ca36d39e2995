// The app's settings: one JSON file chosen by --config or QUARVEL_CONFIG, with environment
// overrides for secrets, read into one typed structure. An unknown key or a value of the wrong
// type is an error naming the key. Secrets are registered with the log so no sink shows them.
// Plain values; read once at start-up on the main thread, then shared read-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel {

struct Settings {
  struct LocalBackend {
    std::string databasePath;  // empty: under the app's data folder
    std::string storagePath;   // empty: beside the database
    std::string bucket = "quarvel-demo.appspot.com";
    std::string projectId = "quarvel-demo";
  };
  struct Firebase {
    std::string projectId;
    std::string apiKey;  // secret
    std::string storageBucket;
    std::string authEmulatorHost;  // "host:port", empty for the hosted service
    std::string firestoreEmulatorHost;
    std::string storageEmulatorHost;
    // Each HTTP call gives up after this long (connecting included).
    int timeoutMilliseconds = 30000;
    // Calls that are safe to repeat are tried up to this many times on an answer that says
    // "try again" (unavailable, deadline, 429, 503), waiting about backoff, 2 x backoff, ...
    int maxAttempts = 4;
    int backoffMilliseconds = 250;
    // Document reads made while the service cannot be reached are answered from what this run
    // read or wrote before.
    bool offlineCache = false;
  };
  struct Backend {
    std::string kind = "local";  // "local" or "firebase"
    LocalBackend local;
    Firebase firebase;
  };
  struct Account {
    std::string email;
    std::string password;  // secret
  };
  struct Kiosk {
    std::string email;  // the kiosk account; its password is the company password
    std::string client = "Quarvel";
    int role = 2;
  };
  // How the window paces its frames. `targetFrameRate` is the start value of
  // Application::targetFrameRate (-1: the platform's default). `framePacing` false runs the loop
  // as fast as it goes and draws every frame (skipping included), for measuring what pacing
  // saves; `skipUnchangedFrames` false keeps the pacing but draws every frame, as a screen with a
  // live camera image does.
  struct Display {
    int targetFrameRate = -1;
    bool framePacing = true;
    bool skipUnchangedFrames = true;
  };
  struct Smtp {
    std::string host;
    int port = 587;
    std::string account;   // sender address and user name
    std::string password;  // secret: the account's application password
    std::string recipient;
    // PEM file of the certificate authorities the server's chain must lead to; empty: the
    // system's store. Either way the chain and the host name are verified.
    std::string caFile;
  };

  // The AR camera and face tracking. The source is "auto" (the default: the webcam `device`, and
  // the replay while none opens), "webcam" (device `device`), "video" (the file `path`),
  // "images" (the image files of the folder `path`, in name order), "generated" (test frames),
  // "replay" (no camera: poses from `replayPath`, or moved with the keyboard when empty) or
  // "none". A camera that cannot be used falls back to the replay. Focal lengths of 0 are
  // taken from `fieldOfView` (vertical, degrees). The landmark model's licence may not fit every
  // deployment, so its path is a setting. Smoothing is a One-Euro filter per pose component.
  struct Ar {
    std::string source = "auto";
    int device = 0;
    std::string path;
    int width = 640;
    int height = 480;
    double focalLength = 0.0;  // pixels
    double fieldOfView = 50.0;
    std::string landmarkModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
    std::string replayPath;
    int replayFixationPoint = 0;      // 1: the replayed face reports a fixation point
    int mirror = 1;                   // 1: the image and poses are shown as in a mirror
    int detectEveryFrames = 5;        // face detection every N frames, box tracking between
    double smoothingMinCutoff = 1.0;  // Hz
    double smoothingBeta = 0.5;
    double smoothingDerivativeCutoff = 1.0;  // Hz
    // A face pose whose landmarks miss it by more than this percentage of the span of the eyes
    // (outer corners, in the image) is taken for a spike: the face keeps its last good pose for up
    // to a second. 0: never held. A real face misses the generic face model by about 6 % (5 px for
    // a face 0.6 m from a 640 x 480 webcam); landmarks no head could make, by 20 % and more. The
    // share, not pixels, so one value serves every camera and distance.
    double holdAboveErrorPercent = 15.0;
    // A recorded session folder that the source "session" plays (and the targets' "session").
    std::string session;
    // Recording ("Gravar"): frames scaled down to at most recordWidth pixels wide, as "jpg" or
    // "png" (lossless), a session stopping at recordMegabytes.
    int recordWidth = 640;
    std::string recordFormat = "jpg";
    int recordMegabytes = 1024;
  };

  // A marker board: markersX by markersY square markers of markerLength metres, markerSeparation
  // metres apart, numbered row by row from firstMarker. At most kMostMarkersPerSide a side, every
  // number below kMostMarkers.
  static constexpr int kMostMarkersPerSide = 32;
  static constexpr int kMostMarkers = 1024;
  struct MarkerBoard {
    int markersX = 4;
    int markersY = 3;
    double markerLength = 0.04;
    double markerSeparation = 0.01;
    int firstMarker = 0;
  };
  // Target tracking of the model viewer: "replay" plays found and lost events with poses from
  // `replayFile`; "opencv" finds ArUco markers in the shared camera frames (single markers are
  // the image targets, `multiBoard` the multi target, `modelBoard` the board fixed to the
  // physical model); "auto" is "opencv" while the camera runs and "replay" while there is none.
  // Intrinsics in pixels; a focal length of 0 takes the camera frame's own.
  struct TargetTracking {
    std::string source = "auto";
    std::string replayFile;
    std::string dictionary = "DICT_4X4_50";
    double markerLength = 0.05;
    MarkerBoard multiBoard{4, 3, 0.04, 0.01, 10};
    MarkerBoard modelBoard{4, 3, 0.04, 0.01, 30};
    double focalX = 0.0;
    double focalY = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;
    // A target pose whose marker corners miss it by more than this (RMS, pixels) is taken for a
    // spike: the target keeps its last good pose for up to a second. 0: never held.
    double holdAboveErrorPixels = 2.0;
  };
  Backend backend;
  Account defaultAccount;
  std::string companyPassword;     // secret: shared password of the company accounts
  std::string serviceAccountPath;  // the administrative interface's key file
  Kiosk kiosk;
  Smtp smtp;
  Display display;
  std::string projectsReaderDocumentId;  // the test account whose projects are logged
  Ar ar;
  TargetTracking targets;

  // Every secret value that is set.
  [[nodiscard]] std::vector<std::string> Secrets() const;
  // Adds the secrets to what the log redacts (Log::AddSecret); earlier ones stay.
  void RegisterSecrets() const;
};

// Reads settings from JSON text. Relative paths are resolved against `baseFolder`.
[[nodiscard]] Result<Settings> ParseSettings(std::string_view jsonText, const std::filesystem::path& baseFolder);
// The largest settings file read; a regular file only (a FIFO or device is refused at once).
inline constexpr std::uint64_t kLargestSettingsFile = 1 << 20;
[[nodiscard]] Result<Settings> LoadSettingsFile(const std::filesystem::path& path);

using EnvironmentLookup = std::function<const char*(const char*)>;

// The settings file named by "--config FILE" (or "--config=FILE") in `arguments`, else by
// QUARVEL_CONFIG, else `fallback`; then the environment overrides:
// QUARVEL_DEFAULT_EMAIL, QUARVEL_DEFAULT_PASSWORD, QUARVEL_COMPANY_PASSWORD,
// QUARVEL_SMTP_PASSWORD, QUARVEL_FIREBASE_API_KEY, QUARVEL_SERVICE_ACCOUNT, QUARVEL_DATABASE and
// QUARVEL_FRAME_PACING ("on"; "off": no pacing, no skipping; "draw-all": pacing without skipping;
// anything else is an error naming it), and the emulator hosts FIREBASE_AUTH_EMULATOR_HOST,
// FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST.
// Registers the secrets with the log on success.
[[nodiscard]] Result<Settings> LoadSettings(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& fallback,
                                            const EnvironmentLookup& environment);

}  // namespace quarvel
