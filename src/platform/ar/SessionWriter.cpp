/*
 * Records camera frames and pose lines into a new session folder without making the caller wait
 * for the disk. AddFrame and AddPoses queue their data under mutex_, and the thread that Start
 * launches takes it in Run, scales and encodes frames and appends to the two lists. The first
 * failure or limit goes through Stop, which drops what is queued and turns later data away, yet
 * the thread lives on until Finish or the destructor ends it. The manifest is written at the
 * start, after the first frame and at the end, so a session cut short can still be read.
 */
#include "platform/ar/SessionWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "platform/core/Log.h"
#include "platform/render/Bitmap.h"

namespace quarvel {

namespace {

// Writes run on the writer's thread, where std::strerror may share one buffer with other threads;
// the category's message does not.
std::string SystemMessage(int error) { return std::generic_category().message(error); }

// An existing file is an error here and is not overwritten.
Result<FileHandle> CreateNewFile(const std::filesystem::path& path) {
  // Exclusive and without following links: nothing planted in the folder can take the bytes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Error(errc::kIo, "cannot create " + path.string() + ": " + SystemMessage(errno));
  return FileHandle(fd);
}

std::uint64_t FreeBytes(std::filesystem::path folder, const SessionWriterOptions& options) {
  if (options.freeBytes) return options.freeBytes(folder);
  std::error_code ec;
  // The folder may not exist yet, so the nearest existing parent is asked, which lies on the file
  // system the folder would be made on. The root is its own parent, and the last test ends the
  // climb there.
  while (!folder.empty() && !std::filesystem::exists(folder, ec) && folder.has_parent_path() &&
         folder.parent_path() != folder) {
    folder = folder.parent_path();
  }
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  // Unknown counts as none, so a failed query refuses a recording instead of letting it fill the
  // disk.
  return ec ? std::uint64_t{0} : space.available;
}

}  // namespace

bool SessionWriter::HasRoom(const std::filesystem::path& folder, const SessionWriterOptions& options) {
  // Exactly minFreeBytes free is not room enough.
  return FreeBytes(folder, options) > options.minFreeBytes;
}

FrameSize RecordedFrameSize(int width, int height, int maxWidth) {
  if (width <= 0 || height <= 0) return {};
  // A limit of 0 or less means no limit, and a frame that fits keeps its size, even an odd one.
  if (maxWidth <= 0 || width <= maxWidth) return {width, height};
  const double scale = static_cast<double>(maxWidth) / width;
  // Scaled sides are rounded to the nearest even number and are at least 2. 1000x563 with a limit
  // of 640 has scale 0.64: the height 360.32 halves to 180.16, rounds to 180 and gives 640x360.
  const auto even = [](double value) { return std::max(2, 2 * static_cast<int>(std::lround(value / 2.0))); };
  return {even(width * scale), even(height * scale)};
}

SessionIntrinsics ScaleIntrinsics(const SessionIntrinsics& intrinsics, FrameSize from, FrameSize to) {
  SessionIntrinsics scaled = intrinsics;
  if (from.width <= 0 || from.height <= 0) return scaled;
  // Each axis has its own factor because rounding to even sizes can change the aspect ratio
  // slightly: 1000x563 to 640x360 gives 0.64 and about 0.6394.
  const double sx = static_cast<double>(to.width) / from.width;
  const double sy = static_cast<double>(to.height) / from.height;
  scaled.focalX *= sx;
  scaled.focalY *= sy;
  // Pixel centres: pixel x of the frame covers [x, x + 1), so its centre x + 0.5 maps to (x + 0.5) s.
  scaled.centreX = (intrinsics.centreX + 0.5) * sx - 0.5;
  // From 1920 to 1280 wide, centre 959.5 becomes 960 * 2/3 - 0.5 = 639.5, the middle again; plain
  // scaling would give about 639.67. Distortion is copied unchanged.
  scaled.centreY = (intrinsics.centreY + 0.5) * sy - 0.5;
  return scaled;
}

SessionWriter::SessionWriter(std::filesystem::path folder, SessionManifest manifest, SessionWriterOptions options)
    : folder_(std::move(folder)), options_(std::move(options)), manifest_(std::move(manifest)) {}

Result<std::unique_ptr<SessionWriter>> SessionWriter::Start(const std::filesystem::path& folder,
                                                            SessionManifest manifest, SessionWriterOptions options) {
  // Checked before anything is made on disk, so a wrong format leaves no folder behind.
  if (options.frameFormat != "png" && options.frameFormat != "jpg") {
    return Error(errc::kInvalidArgument, "frames are recorded as png or jpg, not " + options.frameFormat);
  }
  std::error_code ec;
  // An error here is not looked at: the next call then fails too and reports it.
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  // False without an error code means the folder was there already. It is refused, so two
  // recordings cannot mix their files.
  if (!std::filesystem::create_directory(folder, ec)) {
    return Error(errc::kIo, "cannot make the session folder " + folder.string() + ": " +
                                (ec ? ec.message() : std::string("it exists already")));
  }
  if (!std::filesystem::create_directory(folder / kSessionFramesFolder, ec)) {
    return Error(errc::kIo, "cannot make " + (folder / kSessionFramesFolder).string() + ": " + ec.message());
  }
  // Replay builds the image names from the manifest's format, so it must be the one the frames are
  // encoded in.
  manifest.frameFormat = options.frameFormat;
  manifest.complete = false;
  std::unique_ptr<SessionWriter> writer(new SessionWriter(folder, std::move(manifest), std::move(options)));
  Result<FileHandle> frames = CreateNewFile(folder / kSessionFramesFile);
  // On this return the writer is destroyed before it has a thread, and the folders made so far
  // stay on disk.
  if (!frames) return frames.GetError();
  Result<FileHandle> poses = CreateNewFile(folder / kSessionPosesFile);
  if (!poses) return poses.GetError();
  writer->framesFile_ = std::move(frames).Value();
  writer->posesFile_ = std::move(poses).Value();
  // Started last, as Run uses both files at once. The raw pointer stays valid because the
  // destructor joins the thread.
  writer->thread_ = std::thread([raw = writer.get()] { raw->Run(); });
  return writer;
}

SessionWriter::~SessionWriter() {
  {
    std::lock_guard lock(mutex_);
    // Without an earlier Finish the queued data is still written, but the manifest keeps the
    // duration it was given at the start. The join can block for as long as that writing takes.
    finishing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SessionWriter::AddFrame(std::shared_ptr<const CameraFrame> frame, double seconds) {
  if (!frame) return;
  {
    std::lock_guard lock(mutex_);
    if (finishing_ || stopped_.load() != SessionStop::None) return;
    // When the queue is full the new frame is dropped and the older ones stay. A setting of 0
    // counts as 1, or no frame could ever be queued.
    if (queue_.size() >= std::max<std::size_t>(options_.queuedFrames, 1)) {
      ++framesDropped_;
      // Said once per run of drops; the count goes into the manifest and the last log line.
      if (droppedSinceLog_++ == 0) Log::Warning("Recording: the disk is slow; camera frames are dropped");
      return;
    }
    droppedSinceLog_ = 0;
    // The queue shares the frame and does not copy its pixels, so adding one is cheap for the
    // caller.
    queue_.push_back({std::move(frame), seconds});
  }
  wake_.notify_one();
}

void SessionWriter::AddPoses(std::string lines) {
  if (lines.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (finishing_ || stopped_.load() != SessionStop::None) return;
    // Poses have no limit like the frames' and are not dropped for a slow disk. The text is
    // appended as it comes, so lines must bring their own line ends.
    poses_ += lines;
  }
  wake_.notify_one();
}

void SessionWriter::NoteTarget(const std::string& name) {
  std::lock_guard lock(mutex_);
  // A name is kept once, in the order of first sight, and reaches the disk with the next
  // WriteManifest.
  if (std::find(manifest_.targets.begin(), manifest_.targets.end(), name) == manifest_.targets.end()) {
    manifest_.targets.push_back(name);
  }
}

void SessionWriter::NoteFace() {
  std::lock_guard lock(mutex_);
  manifest_.face = true;
}

void SessionWriter::Finish(double durationSeconds) {
  {
    std::lock_guard lock(mutex_);
    // The first call sets the duration and later ones change nothing. It returns without waiting;
    // WaitUntilFinished does that.
    if (finishing_) return;
    finishing_ = true;
    manifest_.durationSeconds = std::max(0.0, durationSeconds);
  }
  wake_.notify_all();
}

void SessionWriter::WaitUntilFinished() {
  std::unique_lock lock(mutex_);
  // Needs a Finish, before or from another thread: a Stop alone does not end Run, so done_ would
  // stay false.
  finished_.wait(lock, [this] { return done_; });
}

std::string SessionWriter::stopReason() const {
  std::lock_guard lock(mutex_);
  return stopReason_;
}

void SessionWriter::Stop(SessionStop why, const std::string& reason) {
  SessionStop expected = SessionStop::None;
  // The exchange lets the first reason win, so errors that follow from it do not replace it. Call
  // this without holding mutex_, which is taken below.
  if (!stopped_.compare_exchange_strong(expected, why)) return;
  {
    std::lock_guard lock(mutex_);
    stopReason_ = reason;
    queue_.clear();
    poses_.clear();
  }
  Log::Warning("Recording {}: stopped: {}", folder_.string(), reason);
}

bool SessionWriter::Fits(std::uint64_t bytes) {
  // Append counts pose lines in bytesWritten_ as well, so they use up the same limit as the
  // frames.
  if (bytesWritten_.load() + bytes > options_.maxBytes) {
    Stop(SessionStop::SizeLimit, "the session reached its limit of " + std::to_string(options_.maxBytes >> 20) + " MB");
    return false;
  }
  const std::uint64_t free = FreeBytes(folder_, options_);
  // The reserve must remain after the write: with a reserve of 500 MB, a frame of 1 MB needs 501
  // MB free.
  if (free < options_.minFreeBytes + bytes) {
    Stop(SessionStop::DiskFull, "the disk is full (" + std::to_string(free >> 20) + " MB free)");
    return false;
  }
  return true;
}

bool SessionWriter::Append(const FileHandle& file, std::string_view bytes) {
  // write() may take a part of the bytes: if it takes 600 of 1000, the next round sends the other
  // 400. An interrupted call is repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.Get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing sets no errno, so it is treated as a full disk; repeating it
      // could loop for ever.
      const int error = written < 0 ? errno : ENOSPC;
      const bool full = error == ENOSPC || error == EDQUOT;
      Stop(full ? SessionStop::DiskFull : SessionStop::WriteFailed,
           full ? std::string("the disk is full") : "a write failed: " + SystemMessage(error));
      return false;
    }
    bytesWritten_ += static_cast<std::uint64_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool SessionWriter::WriteNewFile(const std::filesystem::path& path, std::string_view bytes) {
  Result<FileHandle> file = CreateNewFile(path);
  if (!file) {
    Stop(SessionStop::WriteFailed, file.GetError().message);
    return false;
  }
  return Append(file.Value(), bytes);
}

void SessionWriter::WriteFrame(const QueuedFrame& queued) {
  const CameraFrame& frame = *queued.frame;
  // cv::Mat takes the buffer's size on trust, so a frame whose bytes do not match its sides would
  // be read past its end.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.bgr.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3) {
    return;
  }
  FrameSize size;
  {
    std::lock_guard lock(mutex_);
    // Width 0 marks that no frame has set the size yet. Later frames are scaled to this size even
    // if the camera changes its own, since the manifest has one size and one set of intrinsics for
    // them all.
    if (manifest_.width == 0) {
      // The first frame sets the session's frame size and intrinsics.
      const FrameSize source{frame.width, frame.height};
      const FrameSize recorded = RecordedFrameSize(frame.width, frame.height, options_.maxWidth);
      manifest_.sourceWidth = frame.width;
      manifest_.sourceHeight = frame.height;
      manifest_.width = recorded.width;
      manifest_.height = recorded.height;
      // A calibrated camera's own intrinsics first, then those the caller gave (the settings'),
      // then the frame's guess: the order the trackers take them in.
      SessionIntrinsics intrinsics = manifest_.intrinsics;
      // Given intrinsics with a positive focal length stay unless the frame is calibrated. They
      // must be for the camera's full frame, as they are scaled from that size below.
      if (frame.calibrated || !(intrinsics.focalX > 0.0)) {
        intrinsics = {frame.focalX, frame.focalY, frame.centreX, frame.centreY, frame.calibrated, {}};
        if (frame.calibrated) intrinsics.distortion.assign(frame.distortion.begin(), frame.distortion.end());
      }
      manifest_.intrinsics = ScaleIntrinsics(intrinsics, source, recorded);
    }
    size = {manifest_.width, manifest_.height};
  }
  // Wraps the frame's pixels without copying. The const_cast is sound because they are only read,
  // and queued holds the frame until the end.
  const cv::Mat bgr(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.bgr.data()));
  cv::Mat scaled;
  if (size.width != frame.width || size.height != frame.height) {
    cv::resize(bgr, scaled, cv::Size(size.width, size.height), 0, 0, cv::INTER_AREA);
  } else {
    scaled = bgr;
  }
  cv::Mat rgb;
  cv::cvtColor(scaled, rgb, cv::COLOR_BGR2RGB);
  Result<std::string> encoded =
      EncodeImage(rgb.data, rgb.cols, rgb.rows, 3, options_.frameFormat == "jpg", options_.jpegQuality);
  if (!encoded) {
    Stop(SessionStop::WriteFailed, encoded.GetError().message);
    return;
  }
  // The count of whole frames is the next index, so files and list run 0, 1, 2 without gaps; it
  // rises after both writes have succeeded.
  const int index = framesWritten_.load();
  const std::string line = FrameLine({index, queued.seconds});
  // The image and its line are checked together, so a limit does not stop the session between the
  // two.
  if (!Fits(encoded.Value().size() + line.size())) return;
  if (!WriteNewFile(SessionFramePath(folder_, index, options_.frameFormat), encoded.Value())) return;
  // The list names a frame only once its file is whole.
  if (!Append(framesFile_, line)) return;
  // The manifest learns the frames' size and intrinsics with the first one, in case the session
  // is cut short.
  if (framesWritten_++ == 0) (void)WriteManifest(false);
}

bool SessionWriter::WriteManifest(bool complete) {
  SessionManifest manifest;
  {
    std::lock_guard lock(mutex_);
    manifest_.frameCount = framesWritten_.load();
    manifest_.droppedFrames = framesDropped_.load();
    manifest_.complete = complete;
    manifest_.stopReason = stopReason_;
    // The copy lets the file be written with the mutex free; otherwise AddFrame would wait for the
    // disk.
    manifest = manifest_;
  }
  if (Status s = WriteFileAtomically(folder_ / kSessionManifestFile, ManifestJson(manifest)); !s.Ok()) {
    Log::Error("Recording {}: cannot write the manifest: {}", folder_.string(), s.GetError().message);
    return false;
  }
  return true;
}

void SessionWriter::Run() {
  // The manifest is there from the start, so a session cut short by a crash still plays; written
  // here, as it is flushed to disk, which may take a while.
  if (!WriteManifest(false)) Stop(SessionStop::WriteFailed, "cannot write the manifest");
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return finishing_ || !queue_.empty() || !poses_.empty(); });
    std::string poses = std::move(poses_);
    // A moved-from string may hold anything, so it is emptied before new lines are added.
    poses_.clear();
    std::optional<QueuedFrame> next;
    // One frame a round, while poses are taken all at once, so poses do not wait behind a long
    // queue of frames.
    if (!queue_.empty()) {
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // Once finishing_ is set nothing more is accepted, so a queue found empty here stays empty and
    // the data just taken is the last.
    const bool finish = finishing_ && queue_.empty();
    lock.unlock();
    // After a stop, what was taken before the queues were cleared is discarded here.
    if (stopped_.load() == SessionStop::None) {
      if (!poses.empty()) (void)Append(posesFile_, poses);
      if (next) WriteFrame(*next);
    }
    if (finish) break;
  }
  // Marks a normal end; an earlier stop keeps its own value. Both lists are flushed before the
  // manifest calls the session complete, which it does after an early stop too, with the reason
  // beside it.
  if (stopped_.load() == SessionStop::None) stopped_ = SessionStop::ByCaller;
  ::fsync(framesFile_.Get());
  ::fsync(posesFile_.Get());
  (void)WriteManifest(true);
  const int dropped = framesDropped_.load();
  Log::Info("Recording {}: {} frames written{}", folder_.string(), framesWritten_.load(),
            dropped > 0 ? ", " + std::to_string(dropped) + " dropped (the disk was slow)" : std::string());
  {
    std::lock_guard lock(mutex_);
    // Set last, so whoever waited finds the lists and the manifest finished.
    done_ = true;
  }
  finished_.notify_all();
}

}  // namespace quarvel
