// The model viewer's hot paths: colouring 1,000,000 vertices from a colour text (against bare
// std::from_chars over the same text, in the same run), the same colouring with its three log
// lines a vertex going to the file sink, marker tracking on a rendered 1280 x 720 frame, and
// recording: what a frame costs the main loop, and the writer's thread to write one.
//   bench/run viewer
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/ar/OpenCvTargetSource.h"
#include "platform/ar/SessionWriter.h"
#include "platform/ar/TargetFrames.h"
#include "platform/core/Log.h"
#include "viewer/VertexColors.h"

namespace quarvel {
namespace {

// One line a vertex, three numbers with up to four decimals, LF line endings.
const std::string& ColourText(std::size_t lines) {
  static std::string text;
  static std::size_t made = 0;
  if (made != lines) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 10000);
    text.clear();
    for (std::size_t i = 0; i < lines; ++i) {
      for (int field = 0; field < 3; ++field) {
        const int v = value(random);
        text += std::to_string(v / 10000) + "." + std::to_string(10000 + v % 10000).substr(1);
        text += field < 2 ? ' ' : '\n';
      }
    }
    text.pop_back();
    made = lines;
  }
  return text;
}

// Every number of the text through std::from_chars and nothing else: the floor of any reader.
float BareFromChars(const std::string& text) {
  float sum = 0.0f;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    float value = 0.0f;
    const auto result = std::from_chars(at, end, value);
    sum += value;
    at = result.ptr + 1;  // the separator
  }
  return sum;
}

constexpr std::size_t kVertices = 1'000'000;

void BM_ColourMillionVertices(benchmark::State& state) {
  const std::string& text = ColourText(kVertices);
  for (auto _ : state) {
    auto colours = ColorsFromText(text, kVertices, false);
    benchmark::DoNotOptimize(colours);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kVertices));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ColourMillionVertices)->Unit(benchmark::kMillisecond);

void BM_BareFromCharsSameText(benchmark::State& state) {
  const std::string& text = ColourText(kVertices);
  for (auto _ : state) benchmark::DoNotOptimize(BareFromChars(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareFromCharsSameText)->Unit(benchmark::kMillisecond);

// Both in one iteration, alternating, so they share the machine's state; the counter is the
// colouring's speed as a fraction of bare std::from_chars (the goal: 0.8 or more).
void BM_ColouringVersusFromChars(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = ColourText(kVertices);
  Clock::duration reader{};
  Clock::duration bare{};
  for (auto _ : state) {
    const auto a = Clock::now();
    auto colours = ColorsFromText(text, kVertices, false);
    const auto b = Clock::now();
    benchmark::DoNotOptimize(BareFromChars(text));
    const auto c = Clock::now();
    benchmark::DoNotOptimize(colours);
    reader += b - a;
    bare += c - b;
  }
  state.counters["speed_of_bare"] =
      std::chrono::duration<double>(bare).count() / std::chrono::duration<double>(reader).count();
}
BENCHMARK(BM_ColouringVersusFromChars)->Unit(benchmark::kMillisecond)->Iterations(5);

// The colouring as the component runs it: "line: ", "rgb: " and "color: " for every vertex, to
// the file sink only.
void BM_ColouringLogLinesToFile(benchmark::State& state) {
  const std::size_t vertices = 100'000;
  const std::string& text = ColourText(vertices);
  const auto path = std::filesystem::temp_directory_path() / "quarvel-viewer-bench.log";
  Log::SetConsoleEnabled(false);
  (void)Log::OpenFile(path, {.maxBytes = 64u << 20, .maxFiles = 1, .flushEvery = std::chrono::milliseconds(1000)});
  for (auto _ : state) {
    auto colours = ColorsFromText(text, vertices, true);
    benchmark::DoNotOptimize(colours);
  }
  Log::CloseFile();
  Log::SetConsoleEnabled(true);
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + ".1");
  const double lines = static_cast<double>(state.iterations() * vertices * 3);
  state.counters["ns_per_line"] =
      benchmark::Counter(lines * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ColouringLogLinesToFile)->Unit(benchmark::kMillisecond);

// The floor for the line above: the same three lines a vertex straight into spdlog's file sink
// with the app's pattern and no flush per line.
void BM_SpdlogFileSinkSameLines(benchmark::State& state) {
  const std::size_t vertices = 100'000;
  const auto path = std::filesystem::temp_directory_path() / "quarvel-viewer-bench-spdlog.log";
  auto logger = std::make_shared<spdlog::logger>(
      "bench", std::make_shared<spdlog::sinks::basic_file_sink_st>(path.string(), true));
  logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
  const Color c(0.1234f, 0.5678f, 0.9012f, 1.0f);
  for (auto _ : state) {
    for (std::size_t i = 0; i < vertices; ++i) {
      logger->info("line: {}", i);
      logger->info("rgb: {}, {}, {}", c.r, c.g, c.b);
      logger->info("color: {}, {}, {}, {}", c.r, c.g, c.b, c.a);
    }
  }
  logger.reset();
  std::filesystem::remove(path);
  const double lines = static_cast<double>(state.iterations() * vertices * 3);
  state.counters["ns_per_line"] =
      benchmark::Counter(lines * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpdlogFileSinkSameLines)->Unit(benchmark::kMillisecond);

struct TrackingFrame {
  TrackingFrame() {
    settings.source = "opencv";
    auto detector = MarkerDetector::Create(settings.dictionary);
    const TargetPrint board = BoardPrint(detector.Value(), settings.multiBoard, 0.01, 0.0002);
    frame = RenderTargetView(board, FromCameraSpace({0.02f, 0.01f, 0.45f}, Euler(-75, 10, 5)), camera, 1280, 720);
  }
  Settings::TargetTracking settings;
  CameraIntrinsics camera{1000.0, 1000.0, 639.5, 359.5};
  cv::Mat frame;
};

void BM_TrackBoardInAFrame(benchmark::State& state) {
  static const TrackingFrame scene;
  OpenCvTargetSource source(scene.settings);
  const std::vector<TargetQuery> queries{{"MultiTarget", TargetKind::Multi, -1}};
  for (auto _ : state) {
    auto seen = source.ObserveImage(scene.frame, scene.camera, queries);
    if (seen.empty()) state.SkipWithError("the board was not found");
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_TrackBoardInAFrame)->Unit(benchmark::kMillisecond);

// The camera frame of the board as the shared camera hands it over.
std::shared_ptr<const CameraFrame> BoardCameraFrame() {
  static const TrackingFrame scene;
  auto frame = std::make_shared<CameraFrame>();
  frame->width = scene.frame.cols;
  frame->height = scene.frame.rows;
  frame->bgr.assign(scene.frame.data, scene.frame.data + scene.frame.total() * 3);
  frame->focalX = frame->focalY = 1000.0;
  frame->centreX = 640.0;
  frame->centreY = 360.0;
  return frame;
}

std::filesystem::path BenchSessionFolder(const char* name) {
  auto folder = std::filesystem::temp_directory_path() /
                ("quarvel-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  return folder;
}

// The main loop's part of recording a 1280 x 720 frame and a target's pose: handing them over (the
// writer drops what it cannot keep up with, as on a slow disk).
void BM_RecordingHandsOverAFrame(benchmark::State& state) {
  const std::filesystem::path folder = BenchSessionFolder("handover");
  auto writer = SessionWriter::Start(folder, {}, {});
  if (!writer) {
    state.SkipWithError(writer.GetError().message.c_str());
    return;
  }
  const std::shared_ptr<const CameraFrame> frame = BoardCameraFrame();
  TargetObservation seen{"MultiTarget", true, {0.02f, 0.01f, 0.45f}, Euler(-75, 10, 5)};
  double seconds = 0.0;
  for (auto _ : state) {
    seconds += 1.0 / 60.0;
    writer.Value()->AddFrame(frame, seconds);
    writer.Value()->AddPoses(TargetLine(seconds, seen));
  }
  writer.Value()->Finish(seconds);
  writer.Value().reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordingHandsOverAFrame)->Unit(benchmark::kMicrosecond);

// The writer's thread on one frame: scaled to 640 x 360, encoded (Arg 0: JPEG, 1: PNG), written.
void BM_RecordingWritesAFrame(benchmark::State& state) {
  const std::filesystem::path folder = BenchSessionFolder("write");
  SessionWriterOptions options;
  options.frameFormat = state.range(0) == 0 ? "jpg" : "png";
  auto writer = SessionWriter::Start(folder, {}, options);
  if (!writer) {
    state.SkipWithError(writer.GetError().message.c_str());
    return;
  }
  const std::shared_ptr<const CameraFrame> frame = BoardCameraFrame();
  int frames = 0;
  for (auto _ : state) {
    writer.Value()->AddFrame(frame, frames / 30.0);
    ++frames;
    while (writer.Value()->framesWritten() < frames && writer.Value()->stopped() == SessionStop::None) {
      std::this_thread::yield();
    }
  }
  state.SetLabel(options.frameFormat + ", " +
                 std::to_string(writer.Value()->bytesWritten() / std::max(frames, 1) / 1024) + " KB a frame");
  writer.Value()->Finish(frames / 30.0);
  writer.Value().reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordingWritesAFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
