// How far a tracked pose (a target's, the face's) can be trusted: its reprojection error and how
// much it trembles over the last second, and the rule that keeps an augmentation at its last good
// pose while the error spikes. PoseQuality bundles them for one tracked thing; the trackers keep
// one per target and per face and hand out its TrackingQuality. Plain values; one thread at a time.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/core/Math.h"

namespace quarvel {

struct PoseJitter {
  float millimetres = 0.0f;
  float degrees = 0.0f;
  bool operator==(const PoseJitter&) const = default;
};

// What the quality overlay shows of one tracked thing, and what a recording may keep.
struct TrackingQuality {
  bool tracked = false;           // seen in this frame
  float errorPixels = -1.0f;      // this frame's reprojection error; negative: unknown (a replay)
  float meanErrorPixels = -1.0f;  // over the last second; negative: unknown
  PoseJitter jitter;              // of the poses taken over the last second
  int samples = 0;                // poses in the last second
  bool held = false;              // the augmentation keeps its last good pose this frame
  bool operator==(const TrackingQuality&) const = default;
};

// The poses of the last second and their scatter about the straight-line motion that fits them
// best, so a steady move counts as no jitter: the RMS of the positions' distances (mm) and of the
// rotations' angles (degrees) from that motion, over the samples less the two the fit takes.
class PoseHistory {
 public:
  static constexpr double kWindowSeconds = 1.0;

  // A pose (metres) at `seconds`, with its reprojection error (negative: unknown). Poses older
  // than kWindowSeconds before the newest drop out.
  void Add(double seconds, const Vector3& position, const Quaternion& rotation, float errorPixels);
  void Clear() { samples_.clear(); }
  [[nodiscard]] int count() const { return static_cast<int>(samples_.size()); }
  // Zero with fewer than three poses.
  [[nodiscard]] PoseJitter Jitter() const;
  // The mean of the known errors; negative when none is known.
  [[nodiscard]] float MeanErrorPixels() const;

 private:
  struct Sample {
    double seconds;
    Vector3 position;
    Quaternion rotation;
    float errorPixels;
  };
  std::deque<Sample> samples_;
};

// Whether an augmentation keeps its last good pose instead of taking this frame's: while the
// error is above the threshold, for at most kLongestHoldSeconds after the last good pose (after
// that the tracker is followed again, a target really moved being likelier than a spike that
// long). A pose of unknown error is good; a threshold of 0 or less never holds; nothing is held
// before a first good pose.
class PoseHold {
 public:
  static constexpr double kLongestHoldSeconds = 1.0;

  [[nodiscard]] bool ShouldHold(double seconds, float errorPixels, float thresholdPixels);
  void Reset() { hasGood_ = false; }

 private:
  bool hasGood_ = false;
  double lastGoodSeconds_ = 0.0;
};

// The quality bookkeeping of one tracked thing: Observe gives the pose its augmentation takes
// (the observation's, or the last good one while held) and records it; Lost forgets the track.
// A source that reads camera frames reports the same frame's pose again in every engine frame
// until the next one arrives: an observation of the camera frame seen last (`cameraFrame`, 0 for
// a source without frames) gives the same placement again and is not counted twice, or a steady
// move would show as steps.
class PoseQuality {
 public:
  struct Placed {
    Vector3 position{0.0f};
    Quaternion rotation = kIdentityRotation;
    bool held = false;
  };

  Placed Observe(double seconds, std::uint64_t cameraFrame, const Vector3& position, const Quaternion& rotation,
                 float errorPixels, float holdAboveErrorPixels);
  void Lost();
  [[nodiscard]] const TrackingQuality& quality() const { return quality_; }

 private:
  PoseHistory history_;
  PoseHold hold_;
  Placed good_;
  Placed last_;
  std::uint64_t lastCameraFrame_ = 0;
  TrackingQuality quality_;
};

}  // namespace quarvel
