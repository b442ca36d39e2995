// The costs an imported model can put on the app: the import of a thin ring of 4096 corners, and
// of ten of them, whose every outer corner has inner ones in its ear (the goal: under 50 ms for
// one), and the frame of "Test QR Scene" at 1080 × 1920 (offscreen OpenGL) with a model of
// 100000 one-triangle groups shown, imported as the app imports it (the goal: under 20 ms) and,
// for comparison, built with one renderer per group.
//   bench/run import
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "cloud/CloudConnection.h"
#include "cloud/ObjectLoaderManager.h"
#include "platform/assets/ObjModel.h"
#include "platform/assets/ObjReader.h"
#include "platform/core/Log.h"
#include "platform/core/WorkerPool.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/MeshRenderer.h"
#include "support/SceneBench.h"
#include "viewer/ModelParent.h"

namespace quarvel {
namespace {

// `rings` faces, each a ring of outer radius 1 and width 10^-6 open by a slit: the outer arc of
// 2048 corners one way, the inner one back.
std::string Rings(int rings) {
  std::string text;
  constexpr int kHalf = 2048;
  char line[96];
  for (int r = 0; r < rings; ++r) {
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < kHalf; ++i) {
        const int k = side == 0 ? i : kHalf - 1 - i;
        const double angle = 2 * M_PI * 0.98 * k / (kHalf - 1);
        const double radius = side == 0 ? 1.0 : 1.0 - 1e-6;
        std::snprintf(line, sizeof line, "v %.9f %.9f %d\n", radius * std::cos(angle), radius * std::sin(angle), r);
        text += line;
      }
    }
    text += "f";
    for (int c = 2 * kHalf; c > 0; --c) text += " -" + std::to_string(c);
    text += "\n";
  }
  return text;
}

void ImportThinRings(benchmark::State& state) {
  const std::string text = Rings(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Result<ObjData> read = ReadObj(text);
    if (!read.Ok()) {
      state.SkipWithError(read.GetError().message.c_str());
      return;
    }
    Result<std::vector<ObjSubMesh>> meshes = BuildObjMeshes(read.Value());
    benchmark::DoNotOptimize(meshes);
  }
}
BENCHMARK(ImportThinRings)->ArgName("rings")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kGroups = 100000;

// A project folder holding one model of kGroups one-triangle groups under two materials.
std::filesystem::path GroupsProject() {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarvel-import-bench" / "Grupos";
  const std::filesystem::path file = folder / "grupos.obj";
  if (!std::filesystem::exists(file)) {
    std::filesystem::create_directories(folder);
    std::ofstream out(file);
    for (int g = 0; g < kGroups; ++g) {
      const float x = static_cast<float>(g % 400) * 0.25f;
      const float y = static_cast<float>(g / 400) * 0.25f;  // NOLINT(bugprone-integer-division): rows of 400
      out << "g parte" << g << "\nusemtl " << (g % 2 == 0 ? "Osso" : "Cartilagem") << "\n";
      out << "v " << x << ' ' << y << " 0\nv " << x + 0.2f << ' ' << y << " 0\nv " << x << ' ' << y + 0.2f
          << " 0\nf -3 -2 -1\n";
    }
  }
  return folder;
}

// The viewer scene with the model imported: by the scene's own loader (range 0), or built with
// one renderer per group and put under the model parent (range 1); or with no model (range 2),
// the frame's own cost. Every renderer shown.
void ViewerFrameWithManyGroups(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  const bool perGroup = state.range(0) == 1;
  CloudConnection::localFolderPath = state.range(0) == 0 ? GroupsProject().string() : std::string();
  bench::SceneBench viewer("quarvel-import-bench-data");
  if (!viewer.Load("Test QR Scene")) {
    state.SkipWithError(viewer.failure.c_str());
    return;
  }
  if (perGroup) {
    Result<ObjData> read = ReadObjFile((GroupsProject() / "grupos.obj").string());
    ObjMeshOptions options;
    options.maxGroupMeshes = std::numeric_limits<std::size_t>::max();
    Result<std::vector<ObjSubMesh>> meshes = BuildObjMeshes(read.Value(), options);
    Ref<SceneObject> model = CreateObjModel(std::move(meshes).Value(), "grupos");
    if (Ref<ModelParent> parent = FindObjectOfType<ModelParent>()) model->transform()->SetParent(parent->transform());
    model->transform()->SetLocalScale(Vector3(0.001f));
  }
  // Until the import is in (the loader's work runs on the pool; its end on the main thread).
  for (int frame = 0; frame < 600 && state.range(0) != 2 && FindObjectsOfType<MeshRenderer>(true).empty(); ++frame) {
    WorkerPool::Shared().WaitIdle();
    Engine::Step(1.0f / 60.0f);
  }
  ImportedModelsToggle::ShowImportedModels(true);
  const std::size_t renderers = FindObjectsOfType<MeshRenderer>(true).size();
  for (auto _ : state) Engine::Step(1.0f / 60.0f);
  state.counters["renderers"] = static_cast<double>(renderers);
}
BENCHMARK(ViewerFrameWithManyGroups)
    ->ArgName("per_group")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
}  // namespace quarvel

BENCHMARK_MAIN();
