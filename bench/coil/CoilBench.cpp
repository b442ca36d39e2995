// The coil module's costs: the camera face source at 640 × 480 on one of dlib's example faces
// (a detection frame, a tracking frame, their parts, and the mix the source runs, detecting every
// fifth frame), and the whole engine frame of the Bobina scene at 1080 × 1920 (offscreen OpenGL,
// without a camera image (camera:0), with a webcam-rate one (1) and with a still one (2) behind
// the view, with the tracking-quality overlay hidden (overlay:0) or shown (1); physics, the face
// replay). Run pinned, as a phone's cores are few: `taskset -c 0,1 build/bench/coil/coil_bench`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "platform/ar/ARFaceManager.h"
#include "platform/ar/ARQualityOverlay.h"
#include "platform/ar/CameraFrames.h"
#include "platform/ar/FaceFixtures.h"
#include "platform/ar/FaceReplaySource.h"
#include "platform/ar/FaceTracker.h"
#include "platform/ar/FaceTracking.h"
#include "platform/ar/OpenCvCameraSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "support/RenderTestPeer.h"
#include "support/SceneBench.h"

namespace quarvel {
namespace {

std::unique_ptr<FaceTracker> Tracker(benchmark::State& state, int detectEvery) {
  if (!testing::FixturesPresent()) {
    state.SkipWithError("dlib's example faces or the landmark model are not installed");
    return nullptr;
  }
  FaceTrackerOptions options;
  options.landmarkModel = testing::kModel.string();
  options.detectEveryFrames = detectEvery;
  auto tracker = FaceTracker::Create(options);
  if (!tracker) {
    state.SkipWithError(tracker.GetError().message.c_str());
    return nullptr;
  }
  return std::move(tracker).Value();
}

const CameraFrame& Frame() {
  static const CameraFrame frame = testing::ToFrame(testing::FaceFrame());
  return frame;
}

void FaceDetectionFrame(benchmark::State& state) {
  auto tracker = Tracker(state, 1);
  if (!tracker) return;
  double t = 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(tracker->Process(Frame(), t += 1.0 / 30.0));
}
BENCHMARK(FaceDetectionFrame)->Unit(benchmark::kMillisecond);

void FaceTrackingFrame(benchmark::State& state) {
  auto tracker = Tracker(state, 1 << 30);
  if (!tracker) return;
  double t = 0.0;
  (void)tracker->Process(Frame(), t);  // the one detection
  for (auto _ : state) benchmark::DoNotOptimize(tracker->Process(Frame(), t += 1.0 / 30.0));
}
BENCHMARK(FaceTrackingFrame)->Unit(benchmark::kMillisecond);

void FaceDetectorOnly(benchmark::State& state) {
  auto tracker = Tracker(state, 1);
  if (!tracker) return;
  for (auto _ : state) benchmark::DoNotOptimize(tracker->Detect(Frame()));
}
BENCHMARK(FaceDetectorOnly)->Unit(benchmark::kMillisecond);

void FaceLandmarksOnly(benchmark::State& state) {
  auto tracker = Tracker(state, 1);
  if (!tracker) return;
  const auto boxes = tracker->Detect(Frame());
  if (boxes.empty()) {
    state.SkipWithError("no face in the fixture frame");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tracker->Landmarks(Frame(), boxes.front()));
}
BENCHMARK(FaceLandmarksOnly)->Unit(benchmark::kMillisecond);

void FacePoseOnly(benchmark::State& state) {
  auto tracker = Tracker(state, 1);
  if (!tracker) return;
  const auto result = tracker->Process(Frame(), 0.0);
  if (!result) {
    state.SkipWithError("no face in the fixture frame");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tracker->SolvePose(result->landmarks, Frame()));
}
BENCHMARK(FacePoseOnly)->Unit(benchmark::kMicrosecond);

// What the camera source's thread does per frame: detection every fifth frame, tracking between.
// The counters give the mean and the worst frame in milliseconds.
void FaceSourceMix(benchmark::State& state) {
  auto tracker = Tracker(state, 5);
  if (!tracker) return;
  double t = 0.0;
  double worst = 0.0;
  double total = 0.0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tracker->Process(Frame(), t += 1.0 / 30.0));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, ms);
    total += ms;
    ++frames;
  }
  state.counters["mean_ms"] = frames > 0 ? total / static_cast<double>(frames) : 0.0;
  state.counters["worst_ms"] = worst;
}
BENCHMARK(FaceSourceMix)->Unit(benchmark::kMillisecond)->Iterations(300);

void BobinaSceneFrame(benchmark::State& state) {
  bench::SceneBench engine("quarvel-coil-bench");
  // A camera image behind the view (a fixture face, swaying), with the replayed face on top.
  OpenCvCameraSource::Options camera;
  camera.kind = OpenCvCameraSource::Kind::Generated;
  if (testing::FixturesPresent()) camera.path = (testing::kFaces / "Tom_Cruise_avp_2014_4.jpg").string();
  camera.framesPerSecond = state.range(0) == 2 ? 1.0 : 30.0;  // a webcam's rate; 2: a still image
  if (state.range(0) != 0) (void)CameraFrames::Install(std::make_shared<OpenCvCameraSource>(camera));
  FaceTracking::Install(std::make_shared<FaceReplaySource>());
  ARQualityOverlay::SetShown(state.range(1) != 0);
  if (!engine.Load("Bobina")) {
    state.SkipWithError(engine.failure.c_str());
    return;
  }
  for (auto _ : state) Engine::Step(1.0f / 60.0f);  // Present() waits for the GPU to finish
  state.counters["frames"] = static_cast<double>(engine.render->framesRendered());
}
BENCHMARK(BobinaSceneFrame)
    ->ArgNames({"camera", "overlay"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The peer, in the same run: the render test scene's frame.
BENCHMARK(bench::RenderTestFrame)->Name("RenderTestFrame")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
