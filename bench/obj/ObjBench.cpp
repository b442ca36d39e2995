// The OBJ importer against Debian's tinyobjloader (triangulation off) and assimp (plain, and
// with vertex joining), in the same run, on the same files: generated grids of about 100 MB and
// 200 MB (QUARVEL_OBJ_BENCH_MB=100,200 to change them), and files of many groups, CRLF line ends,
// quads and negative indices. Raw arrays on one thread and on all cores, and engine meshes.
// After the timings it prints the ratios the importer is held to and each reader's peak memory
// (each measured alone in a child process).
//   bench/run obj
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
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
struct GridShape {
  bool crlf = false;
  bool negative = false;   // relative corner indices
  int groupEvery = 0;      // a "g" line every this many rows
  int groupFaces = 0;      // a "g" line (and a "usemtl" of one of four) every this many faces
  bool exponents = false;  // numbers as "-1.234567890123e-01"
};

void WriteGrid(const std::filesystem::path& path, std::uint64_t targetBytes, const GridShape& shape) {
  const bool crlf = shape.crlf;
  const bool negative = shape.negative;
  const int groupEvery = shape.groupEvery;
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
      const double px = x * 0.1 + jitter(random);
      const double pz = jitter(random);
      int n = 0;
      if (shape.exponents) {
        n = std::snprintf(line, sizeof line, "v %.12e %.12e %.12e%s", px, row * 0.1, pz, end);
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "vt %.10e %.10e%s", x / 1000.0,
                           row / 1000.0, end);
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "vn %.9e %.9e %.9e%s", pz * 1e-3,
                           -pz * 1e-3, 1.0, end);
      } else {
        n = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f%s", px, row * 0.1, pz, end);
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "vt %.5f %.5f%s", x / 1000.0,
                           row / 1000.0, end);
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "vn 0 0 1%s", end);
      }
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
        if (shape.groupFaces > 0 && x % shape.groupFaces == 0) {
          static const char* const kMaterials[] = {"Osso", "Cartilagem", "Ligamento", "Disco"};
          n = std::snprintf(line, sizeof line, "g r%dc%d%susemtl %s%s", row, x, end,
                            kMaterials[(x / shape.groupFaces) % 4], end);
          out.write(line, n);
          written += static_cast<std::uint64_t>(n);
        }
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

// A closed model as a scanner gives one: a bumpy torus of `rings` x `sides` vertices, positions
// only, as quads; the importer computes its normals. 1450 x 1290 is about 1.87 million vertices
// in about 106 MB.
void WriteModel(const std::filesystem::path& path, int rings = 1450, int sides = 1290) {
  std::ofstream out(path, std::ios::binary);
  char line[128];
  for (int r = 0; r < rings; ++r) {
    const double u = 2 * M_PI * r / rings;
    for (int s = 0; s < sides; ++s) {
      const double v = 2 * M_PI * s / sides;
      const double tube = 1.0 + 0.02 * std::sin(7 * u) * std::cos(5 * v);
      // In millimetres, as the app's models are: 200 mm across.
      const double x = 25 * (3.0 + tube * std::cos(v)) * std::cos(u);
      const double y = 25 * (3.0 + tube * std::cos(v)) * std::sin(u);
      const double z = 25 * tube * std::sin(v);
      out.write(line, std::snprintf(line, sizeof line, "v %.3f %.3f %.3f\n", x, y, z));
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < sides; ++s) {
      auto at = [&](int rr, int ss) { return static_cast<long>(rr % rings) * sides + ss % sides + 1; };
      out.write(line, std::snprintf(line, sizeof line, "f %ld %ld %ld %ld\n", at(r, s), at(r + 1, s), at(r + 1, s + 1),
                                    at(r, s + 1)));
    }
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
    auto add = [&](const std::string& label, std::uint64_t mb, const GridShape& shape) {
      const auto path = folder / (label + ".obj");
      if (!std::filesystem::exists(path)) WriteGrid(path, mb << 20, shape);
      made.push_back({label, path, std::filesystem::file_size(path)});
    };
    for (const std::uint64_t mb : grids) add("grid" + std::to_string(mb), mb, {});
    add("groups", 40, {.groupEvery = 2});
    add("crlf", 40, {.crlf = true});
    add("negative", 40, {.negative = true, .groupEvery = 50});
    // Held out from the work on the reader: a group and a material every 20 faces, and long
    // numbers with exponents.
    add("manygroups", 40, {.groupFaces = 20});
    add("exponents", 40, {.exponents = true});
    // The model of the app's import goal.
    const auto model = folder / "model.obj";
    if (!std::filesystem::exists(model)) WriteModel(model);
    made.push_back({"model", model, std::filesystem::file_size(model)});
    return made;
  }();
  return files;
}

[[noreturn]] void Fail(const BenchFile& file, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", file.path.string().c_str(), message.c_str());
  std::abort();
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
  if (!read.Ok()) Fail(file, read.GetError().message);
  return read->positions.size();
}

std::size_t OursMeshes(const BenchFile& file) {
  Result<ObjData> read = ReadObjFile(file.path.string());
  if (!read.Ok()) Fail(file, read.GetError().message);
  Result<std::vector<ObjSubMesh>> meshes = BuildObjMeshes(read.Value());
  if (!meshes.Ok()) Fail(file, meshes.GetError().message);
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

// One run of a reader in a fresh process of its own (this program run again with --once): the
// seconds its reading took, as the child timed it, and the process's peak resident memory from
// wait4. The driver stays small (it reads no model), so what the kernel carries of its own high
// water mark across the exec is a few MB at most, and is printed with the results.
struct ChildRun {
  double seconds = -1;
  double peakMegabytes = -1;
};

extern "C" char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn's environment

ChildRun RunOnce(const std::string& reader, const BenchFile& file) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::string once = "--once";
  std::string readerArg = reader;
  std::string pathArg = file.path.string();
  char* args[] = {self.data(), once.data(), readerArg.data(), pathArg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return {};
  }
  std::string text;
  char chunk[256];
  for (ssize_t n = 0; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  ChildRun run;
  run.seconds = std::strtod(text.c_str(), nullptr);
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

unsigned CoresHere() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                     : std::max(1u, std::thread::hardware_concurrency());
}

// Cold mode: every reading in a fresh process, as the app meets a model, the readers taking
// turns (one reading of each, then the next round), the median of `runs` rounds.
int Cold(int runs, std::vector<std::string> readers) {
  if (readers.empty()) readers = {"tinyobjloader", "ours_1", "ours_all", "assimp", "assimp_join", "ours_meshes"};
  struct Figures {
    double seconds = 0;
    double peak = 0;
  };
  std::map<std::string, Figures> figures;  // "reader/file"
  double loadBefore[3] = {0, 0, 0};
  (void)getloadavg(loadBefore, 3);
  for (const BenchFile& file : Files()) {
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> peaks;
    for (int run = 0; run < runs; ++run) {
      for (const std::string& reader : readers) {
        const ChildRun one = RunOnce(reader, file);
        if (one.seconds < 0) {
          std::fprintf(stderr, "%s failed on %s\n", reader.c_str(), file.label.c_str());
          return 1;
        }
        seconds[reader].push_back(one.seconds);
        peaks[reader].push_back(one.peakMegabytes);
      }
    }
    const double mb = static_cast<double>(file.bytes) / (1 << 20);
    std::printf("%-10s %5.0f MB:", file.label.c_str(), mb);
    for (const std::string& reader : readers) {
      figures[reader + "/" + file.label] = {Median(seconds[reader]), Median(peaks[reader])};
      std::printf("  %s %.3f s %.0f MB", reader.c_str(), figures[reader + "/" + file.label].seconds,
                  figures[reader + "/" + file.label].peak);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  double loadAfter[3] = {0, 0, 0};
  (void)getloadavg(loadAfter, 3);
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  const unsigned cores = CoresHere();
  auto at = [&](const std::string& reader, const BenchFile& f) -> Figures {
    const auto it = figures.find(reader + "/" + f.label);
    return it == figures.end() ? Figures{} : it->second;
  };
  std::printf(
      "\nCold (one reading per fresh process, median of %d) on %u cores, load %.1f before, %.1f after; the driver's "
      "own peak %.1f MB\n(goals: one thread >= 5x tinyobjloader; all cores >= %s our one thread; meshes >= 10x assimp "
      "with joining; peak memory <= tinyobjloader's on one thread and on all cores)\n",
      runs, cores, loadBefore[0], loadAfter[0], static_cast<double>(self.ru_maxrss) / 1024.0, cores >= 8 ? "4x" : "2x");
  std::printf("%-10s %6s %9s %8s %8s %9s %8s %9s %9s %9s\n", "file", "MB", "tiny MB/s", "1 thr x", "all x", "all/1 thr",
              "mesh x", "mesh s", "mem 1 thr", "mem all");
  for (const BenchFile& f : Files()) {
    const double mb = static_cast<double>(f.bytes) / (1 << 20);
    const Figures tiny = at("tinyobjloader", f);
    const Figures one = at("ours_1", f);
    const Figures all = at("ours_all", f);
    const Figures join = at("assimp_join", f);
    const Figures meshes = at("ours_meshes", f);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%-10s %6.0f %9.0f %8.2f %8.2f %9.2f %8.2f %9.3f %9.2f %9.2f  (tinyobjloader %.3f s, %.0f MB)\n",
                f.label.c_str(), mb, ratio(mb, tiny.seconds), ratio(tiny.seconds, one.seconds),
                ratio(tiny.seconds, all.seconds), ratio(one.seconds, all.seconds), ratio(join.seconds, meshes.seconds),
                meshes.seconds, ratio(one.peak, tiny.peak), ratio(all.peak, tiny.peak), tiny.seconds, tiny.peak);
  }
  return 0;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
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
  if (argc == 4 && std::string(argv[1]) == "--once") {
    const BenchFile file{"once", argv[3], std::filesystem::file_size(argv[3])};
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Readers().at(argv[2])(file));
    std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--write-model") {
    WriteModel(argv[2]);
    return 0;
  }
  if (argc >= 2 && std::string(argv[1]) == "--cold") {
    int runs = 5;
    std::vector<std::string> readers;
    for (int i = 2; i + 1 < argc; i += 2) {
      if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
      if (std::string(argv[i]) == "--readers") readers = SplitList(argv[i + 1]);
    }
    return Cold(runs, readers);
  }
  // Warm mode, in this one process: the readers run one after another, each several times, and
  // every reader keeps its memory for its next reading. Ours keeps its mapped arrays; the heap
  // is kept from giving its memory back to the system (no mapped chunks, no trimming), so that
  // tinyobjloader's and assimp's vectors reuse theirs as well.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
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
