// Writes a recorded AR session into its folder (SessionFormat.h gives the layout) on a thread of
// its own, so the main loop only hands over what it has: camera frames (shared, never copied on
// the caller's side; scaled down and encoded on the writer's thread) and pose lines. Frames wait
// in a bounded queue; when the disk cannot keep up, new frames are dropped and counted. The writer
// stops by itself, and says why, when the disk is nearly full, a write fails or the session
// reaches its size limit; what was written until then stays a playable session. The caller's
// calls (Add*, Finish, the accessors) may come from any one thread; the writer owns its thread and
// files, and its destructor finishes the session and joins the thread (release it off the main
// thread: the last frames may still be encoding).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/SessionFormat.h"
#include "platform/core/Error.h"
#include "platform/core/SafeFiles.h"

namespace quarvel {

struct SessionWriterOptions {
  std::string frameFormat = "jpg";  // "png" (lossless) or "jpg"
  int jpegQuality = 90;
  int maxWidth = 640;  // frames wider than this are scaled down to it (0: kept as they are)
  std::uint64_t maxBytes = std::uint64_t{1024} << 20;     // the session stops when it would grow past this
  std::uint64_t minFreeBytes = std::uint64_t{200} << 20;  // ... or when the disk has less than this free
  std::size_t queuedFrames = 8;                           // frames waiting to be written at most
  // The space free where the session is written (null: the file system's own figure). Tests
  // give a disk that fills up.
  std::function<std::uint64_t(const std::filesystem::path&)> freeBytes;
};

enum class SessionStop {
  None = 0,         // still recording
  ByCaller = 1,     // Finish was called
  DiskFull = 2,     // less than minFreeBytes free, or a write found no space
  SizeLimit = 3,    // maxBytes reached
  WriteFailed = 4,  // any other write error (the reason says which)
};

class SessionWriter {
 public:
  // Makes `folder` (which must not exist; its parent is made when missing) and starts writing the
  // session described by `manifest` (its frame fields are filled in by the writer). An error names
  // the folder and why it cannot be made.
  [[nodiscard]] static Result<std::unique_ptr<SessionWriter>> Start(const std::filesystem::path& folder,
                                                                    SessionManifest manifest,
                                                                    SessionWriterOptions options);
  // Whether the disk holding `folder` (or its nearest existing parent) has more than the
  // options' minimum free: a session is not started on a full disk.
  [[nodiscard]] static bool HasRoom(const std::filesystem::path& folder, const SessionWriterOptions& options);
  ~SessionWriter();
  SessionWriter(const SessionWriter&) = delete;
  SessionWriter& operator=(const SessionWriter&) = delete;

  // A camera frame taken `seconds` after the start; dropped (and counted) when the queue is full
  // or the writer has stopped.
  void AddFrame(std::shared_ptr<const CameraFrame> frame, double seconds);
  // Lines of poses.txt (SessionFormat's TargetLine, FaceLine, ...), written in the order given.
  void AddPoses(std::string lines);
  // The names of the targets seen, and whether a face was, for the manifest.
  void NoteTarget(const std::string& name);
  void NoteFace();
  // Ends the session `durationSeconds` after its start: the frames still queued are written, then
  // the manifest, marked complete. Returns at once.
  void Finish(double durationSeconds);
  // Blocks until the session is finished (tests and tools; never the main loop).
  void WaitUntilFinished();

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] SessionStop stopped() const { return stopped_.load(); }
  // What went wrong when the writer stopped by itself (English, for the log).
  [[nodiscard]] std::string stopReason() const;
  [[nodiscard]] int framesWritten() const { return framesWritten_.load(); }
  [[nodiscard]] int framesDropped() const { return framesDropped_.load(); }
  [[nodiscard]] std::uint64_t bytesWritten() const { return bytesWritten_.load(); }

 private:
  struct QueuedFrame {
    std::shared_ptr<const CameraFrame> frame;
    double seconds = 0.0;
  };
  SessionWriter(std::filesystem::path folder, SessionManifest manifest, SessionWriterOptions options);
  void Run();
  void WriteFrame(const QueuedFrame& queued);
  // Appends to a file of the session; false (after stopping the writer) when it cannot.
  bool Append(const FileHandle& file, std::string_view bytes);
  bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes);
  bool Fits(std::uint64_t bytes);
  void Stop(SessionStop why, const std::string& reason);
  bool WriteManifest(bool complete);

  const std::filesystem::path folder_;
  const SessionWriterOptions options_;
  FileHandle framesFile_;  // writer thread only, after Start
  FileHandle posesFile_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<QueuedFrame> queue_;
  std::string poses_;
  SessionManifest manifest_;
  bool finishing_ = false;
  bool done_ = false;
  std::string stopReason_;
  int droppedSinceLog_ = 0;

  std::atomic<SessionStop> stopped_{SessionStop::None};
  std::atomic<int> framesWritten_{0};
  std::atomic<int> framesDropped_{0};
  std::atomic<std::uint64_t> bytesWritten_{0};
  std::thread thread_;
};

// Frames of `width` x `height` scaled to at most `maxWidth` wide keep their aspect: the size they
// are recorded at (even sides, at least 2 pixels).
struct FrameSize {
  int width = 0;
  int height = 0;
};
[[nodiscard]] FrameSize RecordedFrameSize(int width, int height, int maxWidth);
// The intrinsics of a camera whose frames are scaled from `from` to `to` pixels.
[[nodiscard]] SessionIntrinsics ScaleIntrinsics(const SessionIntrinsics& intrinsics, FrameSize from, FrameSize to);

}  // namespace quarvel
