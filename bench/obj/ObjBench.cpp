// The OBJ importer against Debian's tinyobjloader (triangulation off) and assimp (plain, and
// with vertex joining), in the same run, on the same files: generated grids of about 100 MB and
// 200 MB (QUARVEL_OBJ_BENCH_MB=100,200 to change them), and files of many groups, CRLF line ends,
// quads and negative indices. Raw arrays on one thread and on all cores, and engine meshes.
// After the timings it prints the ratios the importer is held to and each reader's peak memory
// (each measured alone in a child process).
//   bench/run obj
#include <benchmark/benchmark.h>
#include <sched.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/ObjModel.h"
#include "platform/assets/ObjReader.h"

namespace quarvel {
namespace {

struct BenchFile {
  std::string label;
  std::filesystem::path path;
  std::uint64_t bytes = 0;
};

// A grid of quads (as triangles for half the rows) with texture coordinates and normals.
void WriteGrid(const std::filesystem::path& path, std::uint64_t targetBytes, bool crlf, bool negative, int groupEvery) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
  const char* end = crlf ? "\r\n" : "\n";
  char line[160];
  std::uint64_t written = 0;
  const int side = 1000;
  int row = 0;
  while (written < targetBytes) {
    if (groupEvery > 0 && row % groupEvery == 0) {
      written += static_cast<std::uint64_t>(std::snprintf(line, sizeof line, "g part%d%s", row, end));
      out << line;
    }
    for (int x = 0; x <= side; ++x) {
      int n = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f%s", x * 0.1 + jitter(random), row * 0.1,
                            static_cast<double>(jitter(random)), end);
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "vt %.5f %.5f%s", x / 1000.0,
                         row / 1000.0, end);
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "vn 0 0 1%s", end);
      out.write(line, n);
      written += static_cast<std::uint64_t>(n);
    }
    if (row > 0) {
      for (int x = 0; x < side; ++x) {
        // Corners of the quad between this row and the one before, 1-based or relative.
        const long a = static_cast<long>(row - 1) * (side + 1) + x + 1;
        const long here = static_cast<long>(row) * (side + 1) + side + 1;  // vertices so far
        long c[4] = {a, a + 1, a + side + 2, a + side + 1};
        if (negative) {
          for (long& v : c) v = v - here - 1;
        }
        int n = 0;
        if (row % 2 == 0) {
          n = std::snprintf(line, sizeof line, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld%s", c[0], c[0], c[0],
                            c[1], c[1], c[1], c[2], c[2], c[2], c[3], c[3], c[3], end);
        } else {
          n = std::snprintf(line, sizeof line, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld%sf %ld//%ld %ld//%ld %ld//%ld%s",
                            c[0], c[0], c[0], c[1], c[1], c[1], c[2], c[2], c[2], end, c[0], c[0], c[2], c[2], c[3],
                            c[3], end);
        }
        out.write(line, n);
        written += static_cast<std::uint64_t>(n);
      }
    }
    ++row;
  }
}

const std::vector<BenchFile>& Files() {
  static std::vector<BenchFile> files = [] {
    std::vector<BenchFile> made;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarvel-obj-bench";
    std::filesystem::create_directories(folder);
    std::vector<std::uint64_t> grids = {100, 200};
    if (const char* sizes = std::getenv("QUARVEL_OBJ_BENCH_MB")) {
      grids.clear();
      std::stringstream list(sizes);
      for (std::string item; std::getline(list, item, ',');) grids.push_back(std::stoull(item));
    }
    auto add = [&](const std::string& label, std::uint64_t mb, bool crlf, bool negative, int groups) {
      const auto path = folder / (label + ".obj");
      if (!std::filesystem::exists(path)) WriteGrid(path, mb << 20, crlf, negative, groups);
      made.push_back({label, path, std::filesystem::file_size(path)});
    };
    for (const std::uint64_t mb : grids) add("grid" + std::to_string(mb), mb, false, false, 0);
    add("groups", 40, false, false, 2);
    add("crlf", 40, true, false, 0);
    add("negative", 40, false, true, 50);
    return made;
  }();
  return files;
}

std::size_t TinyObj(const BenchFile& file) {
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  config.vertex_color = false;
  tinyobj::ObjReader reader;
  if (!reader.ParseFromFile(file.path.string(), config)) std::abort();
  return reader.GetAttrib().vertices.size();
}

std::size_t Assimp(const BenchFile& file, bool join) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(file.path.string(), join ? aiProcess_JoinIdenticalVertices : 0u);
  if (scene == nullptr) std::abort();
  return scene->mNumMeshes;
}

std::size_t Ours(const BenchFile& file, unsigned threads) {
  Result<ObjData> read = ReadObjFile(file.path.string(), ObjReadOptions{threads});
  if (!read.Ok()) std::abort();
  return read->positions.size();
}

std::size_t OursMeshes(const BenchFile& file) {
  Result<ObjData> read = ReadObjFile(file.path.string());
  if (!read.Ok()) std::abort();
  Result<std::vector<ObjSubMesh>> meshes = BuildObjMeshes(read.Value());
  if (!meshes.Ok()) std::abort();
  return meshes->size();
}

const std::map<std::string, std::function<std::size_t(const BenchFile&)>>& Readers() {
  static const std::map<std::string, std::function<std::size_t(const BenchFile&)>> readers = {
      {"tinyobjloader", TinyObj},
      {"assimp", [](const BenchFile& f) { return Assimp(f, false); }},
      {"assimp_join", [](const BenchFile& f) { return Assimp(f, true); }},
      {"ours_1", [](const BenchFile& f) { return Ours(f, 1); }},
      {"ours_all", [](const BenchFile& f) { return Ours(f, 0); }},
      {"ours_meshes", OursMeshes},
  };
  return readers;
}

// Peak resident memory of one reading, in a fresh process of its own (this program run again
// with --peak), in MB. The child reports its own high-water mark: the kernel carries a
// process's largest resident size across exec, so the rusage of a forked child would count the
// pages of this process too.
double PeakMegabytes(const std::string& reader, const BenchFile& file) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' --peak " + reader + " '" + file.path.string() + "'";
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  double kilobytes = -1;
  if (std::fscanf(child, "%lf", &kilobytes) != 1) kilobytes = -1;
  if (pclose(child) != 0) return -1;
  return kilobytes / 1024.0;
}

// The peak resident size of this process so far, in kB ("VmHWM" of /proc/self/status).
long HighWaterKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;  // "reader/file" -> real seconds per iteration
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // ms -> s
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatios(const Collector& collector) {
  auto time = [&](const std::string& reader, const BenchFile& f) {
    const auto it = collector.seconds.find(reader + "/" + f.label);
    return it == collector.seconds.end() ? 0.0 : it->second;
  };
  cpu_set_t set;
  const unsigned cores = sched_getaffinity(0, sizeof set, &set) == 0
                             ? static_cast<unsigned>(CPU_COUNT(&set))
                             : std::max(1u, std::thread::hardware_concurrency());
  std::printf(
      "\nRatios on %u cores (goals: one thread >= 5x tinyobjloader; all cores >= %s; meshes >= 5x "
      "assimp with joining; peak memory <= tinyobjloader's on one thread, <= 2x on all cores)\n",
      cores, cores >= 8 ? "15x tinyobjloader" : "1.7x our one thread");
  std::printf("%-10s %9s %9s %9s %9s %9s %9s %9s %9s\n", "file", "MB", "tiny MB/s", "1 thr x", "all x", "all/1 thr",
              "mesh x", "mem 1 thr", "mem all");
  for (const BenchFile& f : Files()) {
    const double mb = static_cast<double>(f.bytes) / (1 << 20);
    const double tiny = time("tinyobjloader", f);
    const double one = time("ours_1", f);
    const double all = time("ours_all", f);
    const double join = time("assimp_join", f);
    const double meshes = time("ours_meshes", f);
    const double tinyPeak = PeakMegabytes("tinyobjloader", f);
    std::printf("%-10s %9.0f %9.0f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f  (tinyobjloader %.0f MB)\n", f.label.c_str(), mb,
                mb / tiny, tiny / one, tiny / all, one / all, join / meshes, PeakMegabytes("ours_1", f) / tinyPeak,
                PeakMegabytes("ours_all", f) / tinyPeak, tinyPeak);
  }
}

}  // namespace
}  // namespace quarvel

int main(int argc, char** argv) {
  using namespace quarvel;
  if (argc == 4 && std::string(argv[1]) == "--peak") {
    const BenchFile file{"peak", argv[3], std::filesystem::file_size(argv[3])};
    benchmark::DoNotOptimize(Readers().at(argv[2])(file));
    std::printf("%ld\n", HighWaterKilobytes());
    return 0;
  }
  for (const BenchFile& file : Files()) {
    for (const auto& [name, reader] : Readers()) {
      benchmark::RegisterBenchmark((name + "/" + file.label).c_str(),
                                   [file, reader = reader](benchmark::State& state) {
                                     for (auto _ : state) benchmark::DoNotOptimize(reader(file));
                                     state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                                             static_cast<std::int64_t>(file.bytes));
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(2);
    }
  }
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatios(collector);
  benchmark::Shutdown();
  return 0;
}
