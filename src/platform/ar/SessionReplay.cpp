/*
 * Turns engine time into session time and hands out what was recorded at that moment. Open gives
 * the sources of one folder the same SessionPlayback, so Elapsed runs one clock for camera,
 * targets and faces, and SampleAt finds the sample that holds then. The camera source splits its
 * work over two threads: Advance, on the caller's thread, names the frame due in wanted_, and Run
 * decodes it and the following one into cache_, from which a later or waiting Advance publishes it
 * as latest_. mutex_ guards what those two share; the playback's clock has no lock and stays off
 * the decoding thread.
 */
#include "platform/ar/SessionReplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Time.h"
#include "platform/render/Bitmap.h"

namespace quarvel {

// Weak, so the table does not keep a playback alive: once the last source lets go, the next Open
// reads the folder again.
std::map<std::string, std::weak_ptr<SessionPlayback>> SessionPlayback::open_;

namespace {

// The last sample of `samples` (in time order) at or before `elapsed`, or null.
template <class Sample>
const Sample* SampleAt(const std::vector<Sample>& samples, double elapsed) {
  // upper_bound finds the first sample later than the moment asked for, so the one before it still
  // holds. With samples at 1.0 and 2.0, 1.5 gives the first, and 1.99995 already gives the second
  // through the tolerance of 0.0001.
  const auto after = std::upper_bound(samples.begin(), samples.end(), elapsed + SessionPlayback::kTimeToleranceSeconds,
                                      [](double t, const Sample& s) { return t < s.seconds; });
  return after == samples.begin() ? nullptr : &*(after - 1);
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SessionPlayback::SessionPlayback(Result<RecordedSession> session, std::filesystem::path folder)
    : folder_(std::move(folder)) {
  // A failure leaves session_ empty and length_ at 0; failed() goes by error_ alone.
  if (!session) {
    error_ = session.GetError().message;
    Log::Error("Session replay: {}", error_);
    return;
  }
  session_ = std::move(session).Value();
  // A recording cut short may have no duration in its manifest, so the last frame or pose then
  // sets the loop's length.
  length_ = std::max(session_.manifest.durationSeconds, session_.lastSeconds());
}

std::shared_ptr<SessionPlayback> SessionPlayback::Open(const std::filesystem::path& folder) {
  FrameSystems::RegisterReset("session-playbacks", [] { open_.clear(); });
  // The key is normalised as text, so "a/./b" and "a/b" share a playback, but a link and the
  // folder it leads to do not.
  const std::string key = folder.lexically_normal().string();
  if (std::shared_ptr<SessionPlayback> open = open_[key].lock()) return open;
  auto playback = std::make_shared<SessionPlayback>(LoadSession(folder), folder);
  if (!playback->failed()) {
    const SessionManifest& m = playback->session().manifest;
    Log::Info("Session replay: {} ({} frames of {}x{}, {:.1f} s{})", folder.string(), playback->session().frames.size(),
              m.width, m.height, playback->length_, m.complete ? "" : ", cut short");
  }
  // A failed playback is entered too, so the other sources of the folder share its error while it
  // is held and the folder is not read and logged again.
  open_[key] = playback;
  return playback;
}

double SessionPlayback::Elapsed(double seconds) {
  // Several sources may ask at the same engine time without moving the start; a step back in time
  // restarts the session as a long pause does. With a start at 10.0, steady calls and a length of
  // 4, engine time 14.5 gives 4.5 and wraps to 0.5.
  if (start_ < 0.0 || seconds < last_ || seconds - last_ > kPauseSeconds) start_ = seconds;
  last_ = seconds;
  const double elapsed = seconds - start_;
  if (length_ <= 0.0) return 0.0;
  return std::fmod(elapsed, length_);
}

int SessionPlayback::FrameAt(double elapsed) const {
  const SessionFrame* frame = SampleAt(session_.frames, elapsed);
  // This is the place in the list, not the frame's recorded index; Decode looks the index up for
  // the file name.
  return frame == nullptr ? -1 : static_cast<int>(frame - session_.frames.data());
}

std::vector<TargetObservation> SessionPlayback::TargetsAt(double elapsed,
                                                          const std::vector<TargetQuery>& targets) const {
  std::vector<TargetObservation> observations;
  for (const TargetQuery& query : targets) {
    const auto track = session_.targets.find(query.name);
    if (track == session_.targets.end()) continue;
    const SessionTargetSample* sample = SampleAt(track->second, elapsed);
    // A target not yet seen, or lost at this moment, gives no entry, so the result can be shorter
    // than the list of queries and must be matched by name.
    if (sample == nullptr || !sample->observation.found) continue;
    observations.push_back(sample->observation);
  }
  return observations;
}

std::vector<FaceObservation> SessionPlayback::FacesAt(double elapsed) const {
  std::vector<FaceObservation> faces;
  for (const auto& [id, samples] : session_.faces) {
    const SessionFaceSample* sample = SampleAt(samples, elapsed);
    if (sample != nullptr && sample->present) faces.push_back(sample->face);
  }
  return faces;
}

SessionCameraSource::SessionCameraSource(std::shared_ptr<SessionPlayback> playback) : playback_(std::move(playback)) {
  // Without a thread the state stays Failed: Advance returns at once and the destructor has
  // nothing to join.
  if (playback_->failed() || playback_->session().frames.empty()) {
    state_ = CameraSourceState::Failed;
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

SessionCameraSource::~SessionCameraSource() {
  {
    // Set under the mutex, or Run could test stop_, miss the notification before it waits and
    // leave join() hanging.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string SessionCameraSource::description() const {
  if (playback_->failed()) return playback_->description() + ": " + playback_->error();
  if (playback_->session().frames.empty()) return playback_->description() + ": no camera frames were recorded";
  return playback_->description();
}

std::shared_ptr<const CameraFrame> SessionCameraSource::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

// Run calls this with the mutex released. It reads the session, which does not change after
// construction, and touches none of the members the mutex guards.
std::shared_ptr<const CameraFrame> SessionCameraSource::Decode(int position, std::uint64_t sequence) const {
  const RecordedSession& session = playback_->session();
  const SessionManifest& m = session.manifest;
  const std::filesystem::path path =
      SessionFramePath(session.folder, session.frames[static_cast<std::size_t>(position)].index, m.frameFormat);
  Result<std::string> bytes = ReadFileSafely(path, kLargestSessionFrameFile);
  Result<Bitmap> image =
      bytes ? DecodeBitmap(reinterpret_cast<const std::uint8_t*>(bytes.Value().data()), bytes.Value().size())
            : Result<Bitmap>(bytes.GetError());
  // The intrinsics belong to the manifest's frame size, so a picture of another size is refused. A
  // manifest width of 0 sets no size to compare with.
  if (!image || image.Value().empty() ||
      (m.width > 0 && (image.Value().width != m.width || image.Value().height != m.height))) {
    Log::Warning("Session replay: {}: {}", path.string(),
                 image ? "not the session's frame size" : image.GetError().message);
    return nullptr;
  }
  const Bitmap& rgba = image.Value();
  auto frame = std::make_shared<CameraFrame>();
  frame->width = rgba.width;
  frame->height = rgba.height;
  frame->bgr.resize(static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height) * 3);
  // Four bytes RGBA become three bytes BGR and alpha is dropped: the second pixel goes from bytes
  // 6, 5, 4 to bytes 3, 4, 5.
  for (std::size_t i = 0, j = 0; j < frame->bgr.size(); i += 4, j += 3) {
    frame->bgr[j] = rgba.pixels[i + 2];
    frame->bgr[j + 1] = rgba.pixels[i + 1];
    frame->bgr[j + 2] = rgba.pixels[i];
  }
  frame->sequence = sequence;
  // The time of decoding on the steady clock, not the recorded time.
  frame->captureSeconds = SteadySeconds();
  frame->focalX = m.intrinsics.focalX;
  frame->focalY = m.intrinsics.focalY;
  frame->centreX = m.intrinsics.centreX;
  frame->centreY = m.intrinsics.centreY;
  // The recording's calibration goes with its frames (distortion does not change with their size).
  frame->calibrated = m.intrinsics.calibrated;
  for (std::size_t i = 0; i < frame->distortion.size() && i < m.intrinsics.distortion.size(); ++i) {
    frame->distortion[i] = m.intrinsics.distortion[i];
  }
  frame->camera = playback_->description();
  return frame;
}

void SessionCameraSource::Run() {
  const int count = static_cast<int>(playback_->session().frames.size());
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // The frame due now first, then the one after it, so playing on finds it ready.
    int todo = -1;
    if (wanted_ >= 0) {
      // The modulo makes the first frame the successor of the last, so the loop's start is decoded
      // ahead as well.
      for (const int position : {wanted_, (wanted_ + 1) % count}) {
        if (!cache_.contains(position) && !unreadable_.contains(position)) {
          todo = position;
          break;
        }
      }
    }
    if (todo < 0) {
      // No predicate is needed: after a wake, spurious or not, the loop tests stop_ and wanted_
      // again.
      wake_.wait(lock);
      continue;
    }
    lock.unlock();
    std::shared_ptr<const CameraFrame> frame = Decode(todo, ++nextSequence_);
    lock.lock();
    if (frame) {
      cache_[todo] = std::move(frame);
    } else {
      // Remembered, or the loop would pick the same bad file again without end.
      unreadable_[todo] = true;
    }
    // wanted_ may have moved during decoding, so its present value decides what stays; a frame
    // that came too late goes again at once.
    for (auto it = cache_.begin(); it != cache_.end();) {
      const bool keep = it->first == wanted_ || it->first == (wanted_ + 1) % count;
      it = keep ? std::next(it) : cache_.erase(it);
    }
    decoded_.notify_all();
  }
}

void SessionCameraSource::Advance(double seconds) {
  if (state_.load() == CameraSourceState::Failed) return;
  const int position = playback_->FrameAt(playback_->Elapsed(seconds));
  // Before the first recorded frame's time nothing is due, and the picture shown so far stays.
  if (position < 0) return;
  std::unique_lock lock(mutex_);
  if (position != wanted_) {
    wanted_ = position;
    wake_.notify_one();
  }
  if (position == shown_) return;
  // On the virtual clock the frame due is waited for (decoding takes milliseconds), so a scripted
  // run shows the recorded frame at its time on any machine; a window shows it once it is ready.
  if (Engine::options().virtualClock) {
    // The wait releases the mutex so Run can store the frame. An unreadable frame ends it early,
    // and after two seconds the run goes on with the old picture.
    decoded_.wait_for(lock, std::chrono::seconds(2),
                      [&] { return stop_ || cache_.contains(position) || unreadable_.contains(position); });
  }
  const auto it = cache_.find(position);
  // shown_ is left as it was, so the next Advance tries this frame again.
  if (it == cache_.end()) return;
  std::shared_ptr<const CameraFrame> frame = it->second;
  // Two frames with sequences 1 and 2 stay cached through the loop; showing the first again after
  // 2 gives a copy numbered 3. The copy leaves the cached frame, which readers may hold,
  // unchanged.
  if (frame->sequence <= sequence_) {
    // The same picture shown again (the session looped): a new sequence, so readers take it anew.
    auto again = std::make_shared<CameraFrame>(*frame);
    again->sequence = ++nextSequence_;
    frame = std::move(again);
  }
  sequence_ = frame->sequence;
  latest_ = std::move(frame);
  shown_ = position;
  state_ = CameraSourceState::Running;
}

std::vector<TargetObservation> SessionTargetSource::Observe(const std::vector<TargetQuery>& targets, double seconds) {
  // Returning before Elapsed means that a call without targets neither starts the shared clock nor
  // keeps it running.
  if (targets.empty() || playback_->failed()) return {};
  return playback_->TargetsAt(playback_->Elapsed(seconds), targets);
}

void SessionFaceSource::Poll(float) {
  ++polls_;
  // The first poll reports initializing and later ones tracking, though faces are delivered from
  // the first poll on.
  state_ = polls_ == 1 ? ARSessionState::SessionInitializing : ARSessionState::SessionTracking;
  if (playback_->failed()) {
    faces_.clear();
    return;
  }
  faces_ = playback_->FacesAt(playback_->Elapsed(Time::timeAsDouble()));
}

}  // namespace quarvel
