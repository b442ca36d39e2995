// Names of the AR types for headers that only pass them around (no definitions).
#pragma once

namespace quarvel {

struct CameraFrame;
class CameraFrameSource;
class CameraFrames;
struct TargetQuery;
struct TargetObservation;
class TargetSource;
class TargetTracker;
class TargetBehaviour;
class ImageTargetBehaviour;
class MultiTargetBehaviour;
class ModelTargetBehaviour;
class TargetEventHandler;
class TargetReplaySource;
class OpenCvTargetSource;
class MarkerDetector;
struct TrackedTarget;
struct TrackingQuality;
class PoseQuality;
class ARQualityOverlay;

}  // namespace quarvel
