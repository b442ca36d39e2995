#include "platform/assets/ObjModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glm/geometric.hpp>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/assets/ObjArray.h"
#include "platform/assets/ObjThreads.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace quarvel {

namespace {

// Joins equal corners into one vertex: an open-addressing table from corner to vertex number.
class CornerTable {
 public:
  explicit CornerTable(std::size_t corners) {
    // A power of two lets the mask stand in for a modulo, and at least twice the corners keeps
    // half the slots empty, so a probe in Find always ends. 100 corners give 256 slots; none give
    // 16.
    std::size_t size = 16;
    while (size < corners * 2) size *= 2;
    keys_.resize(size);
    values_.assign(size, kEmpty);
    mask_ = size - 1;
  }

  // The vertex of `corner`, or `next` after storing it there.
  std::uint32_t Find(const ObjCorner& corner, std::uint32_t next, bool& added) {
    // Linear probing: walks from the hashed slot to the same corner or the first empty slot.
    // Nothing is ever removed, so an empty slot proves the corner is new.
    std::size_t slot = Hash(corner) & mask_;
    for (;;) {
      if (values_[slot] == kEmpty) {
        keys_[slot] = corner;
        values_[slot] = next;
        added = true;
        return next;
      }
      if (keys_[slot] == corner) {
        added = false;
        return values_[slot];
      }
      slot = (slot + 1) & mask_;
    }
  }

 private:
  // Marks a free slot in values_, as keys_ alone can't show it; no vertex may have this number.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::size_t Hash(const ObjCorner& c) {
    std::uint64_t h = static_cast<std::uint32_t>(c.position) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<std::uint32_t>(c.texcoord) + 0x7F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (static_cast<std::uint32_t>(c.normal) + 0x165667B1ull) * 0x165667B19E3779F9ull;
    // The mask keeps only low bits, so the better mixed high bits are folded into them.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  std::vector<ObjCorner> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_ = 0;
};

Vector3 At3(const ObjArray<float>& values, std::int32_t index) {
  // Widened before multiplying, so a large index can't overflow 32 bits. The index must not be
  // negative.
  const std::size_t i = static_cast<std::size_t>(index) * 3;
  return {values[i], values[i + 1], values[i + 2]};
}

struct Point2 {
  double x;
  double y;
};

double Cross(const Point2& o, const Point2& a, const Point2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

bool SamePoint(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// Ear clipping over the polygon projected on the plane it mostly lies in. A corner is an ear when
// it turns left and no blocker (a corner that turns right or not at all) lies in the triangle it
// makes with its neighbours; blockers sit in a uniform grid, so an ear test looks only at those
// near its triangle. A corner found not to be an ear waits on the blocker that spoiled it, and is
// tested again only when that blocker goes or its own neighbours change: no pass over the whole
// polygon is ever repeated. Corners on a straight line (or folded back onto their neighbours)
// are clipped as they come, as empty triangles. Work is counted (ear tests and blockers looked
// at) against a budget linear in the corners; a polygon that runs out of ears (it crosses
// itself) has one corner clipped anyway, and one that uses up the budget has its remaining
// corners fanned. Scratch arrays are kept between polygons.
class Triangulator {
 public:
  void Run(const float* points, std::size_t n, std::vector<std::uint32_t>& out) {
    if (n < 3) return;
    if (n == 3) {
      out.insert(out.end(), {0u, 1u, 2u});
      return;
    }
    Project(points, n);
    if (Convex(n)) {
      for (std::uint32_t k = 1; k + 1 < n; ++k) out.insert(out.end(), {0u, k, k + 1});
      return;
    }
    Clip(n, out);
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Work per corner, and a floor for small polygons, before the rest is fanned. A simple
  // outline of thousands of corners, thin or spiralled, takes a small part of it.
  static constexpr std::size_t kWorkPerCorner = 256;
  static constexpr std::size_t kWorkFloor = std::size_t{1} << 16;

  // Newell's normal picks the plane; the projection winds counter-clockwise.
  void Project(const float* points, std::size_t n) {
    double normal[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      const float* a = points + i * 3;
      const float* b = points + ((i + 1) % n) * 3;
      normal[0] += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
      normal[1] += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
      normal[2] += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
    }
    int drop = 2;
    if (std::fabs(normal[0]) >= std::fabs(normal[1]) && std::fabs(normal[0]) >= std::fabs(normal[2])) {
      drop = 0;
    } else if (std::fabs(normal[1]) >= std::fabs(normal[2])) {
      drop = 1;
    }
    const int ax = drop == 0 ? 1 : 0;
    const int ay = drop == 2 ? 1 : 2;
    // (z, x) keeps the orientation that a y normal gives only with its second axis turned over.
    const bool flip = (normal[drop] < 0) != (drop == 1);
    p_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double y = points[i * 3 + ay];
      p_[i] = {points[i * 3 + ax], flip ? -y : y};
    }
  }

  // No turn to the right, and the turns add up to one full circle (a star that winds twice has
  // only left turns). Four strict left turns cannot wind twice.
  bool Convex(std::size_t n) const {
    bool strict = true;
    for (std::size_t i = 0; i < n; ++i) {
      const double turn = Cross(p_[(i + n - 1) % n], p_[i], p_[(i + 1) % n]);
      if (turn < 0) return false;
      strict = strict && turn > 0;
    }
    if (n == 4 && strict) return true;
    double turning = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Point2& a = p_[(i + n - 1) % n];
      const Point2& b = p_[i];
      const Point2& c = p_[(i + 1) % n];
      turning += std::atan2(Cross(a, b, c), (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
    }
    return std::fabs(turning - 2 * M_PI) <= 1e-3;
  }

  // Triangles from `from` over the `count` corners left in the list, `from` among them.
  void Fan(std::uint32_t from, std::size_t count, std::vector<std::uint32_t>& out) const {
    std::uint32_t b = next_[from];
    for (std::size_t k = 0; k + 2 < count; ++k) {
      const std::uint32_t c = next_[b];
      out.insert(out.end(), {from, b, c});
      b = c;
    }
  }

  void Clip(std::size_t n, std::vector<std::uint32_t>& out) {
    prev_.resize(n);
    next_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      prev_[i] = i == 0 ? static_cast<std::uint32_t>(n - 1) : i - 1;
      next_[i] = i + 1 == n ? 0 : i + 1;
    }
    blocker_.assign(n, 0);
    removed_.assign(n, 0);
    waitingOn_.assign(n, kNone);
    waitNext_.assign(n, kNone);
    waitPrev_.assign(n, kNone);
    waitHead_.assign(n, kNone);
    resume_.assign(n, 0);
    resumeEpoch_.assign(n, kNone);
    epoch_ = 0;
    MakeGrid(n);
    for (std::uint32_t i = 0; i < n; ++i) UpdateBlocker(i);
    epoch_ = 0;
    work_ = 0;
    const std::size_t budget = kWorkPerCorner * n + kWorkFloor;
    queue_.resize(n);
    queued_.assign(n, 0);
    queueHead_ = 0;
    queueSize_ = 0;
    for (std::uint32_t i = 0; i < n; ++i) Enqueue(i);
    std::size_t left = n;
    std::uint32_t any = 0;  // a corner still in the list: the one after the last taken off
    while (left > 3) {
      if (work_ > budget) break;
      std::uint32_t v = kNone;
      if (queueSize_ == 0) {
        v = any;  // no ear anywhere: the outline crosses itself; clip one corner anyway
      } else {
        v = Dequeue();
        if (removed_[v] != 0) continue;
        if (!IsEar(v)) continue;
      }
      any = next_[v];
      Remove(v, out);
      --left;
    }
    // Out of budget, or the last triangle: a fan over what is left.
    Fan(any, left, out);
  }

  // Corners to test, in the order they came: each at most once in the queue, so a corner whose
  // neighbours keep changing (the end of a long sliver) is tested once a round, not once a change.
  void Enqueue(std::uint32_t v) {
    if (queued_[v] != 0) return;
    queued_[v] = 1;
    queue_[(queueHead_ + queueSize_) % queue_.size()] = v;
    ++queueSize_;
  }
  std::uint32_t Dequeue() {
    const std::uint32_t v = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % queue_.size();
    --queueSize_;
    queued_[v] = 0;
    return v;
  }

  // Takes corner `v` off as the triangle (prev, v, next); its neighbours are tested again.
  void Remove(std::uint32_t v, std::vector<std::uint32_t>& out) {
    const std::uint32_t a = prev_[v];
    const std::uint32_t c = next_[v];
    out.insert(out.end(), {a, v, c});
    removed_[v] = 1;
    Unwait(v);
    if (blocker_[v] != 0) SetBlocker(v, false);
    next_[a] = c;
    prev_[c] = a;
    UpdateBlocker(a);
    UpdateBlocker(c);
    for (const std::uint32_t neighbour : {a, c}) {
      Unwait(neighbour);
      resumeEpoch_[neighbour] = kNone;  // a new triangle
      Enqueue(neighbour);
    }
  }

  // An ear turns left and holds no blocker (other than a copy of one of its own corners, as a
  // polygon whose hole is joined to it by a cut has); a corner on a straight line, or folded
  // back, is clipped as an empty triangle. A corner that is no ear waits on its blocker.
  bool IsEar(std::uint32_t v) {
    ++work_;
    const std::uint32_t ia = prev_[v];
    const std::uint32_t ic = next_[v];
    const Point2& a = p_[ia];
    const Point2& b = p_[v];
    const Point2& c = p_[ic];
    const double turn = Cross(a, b, c);
    if (turn == 0) return true;
    if (turn < 0) return false;  // tested again when a neighbour changes
    const int x0 = CellX(std::min({a.x, b.x, c.x}));
    const int x1 = CellX(std::max({a.x, b.x, c.x}));
    const int y0 = CellY(std::min({a.y, b.y, c.y}));
    const int y1 = CellY(std::max({a.y, b.y, c.y}));
    const auto width = static_cast<std::size_t>(x1 - x0 + 1);
    const std::size_t cells = width * static_cast<std::size_t>(y1 - y0 + 1);
    // Tested again with the same triangle (its blocker went) and no blocker added since: the
    // cells before the blocker's held none then, and hold none now.
    std::size_t k = resumeEpoch_[v] == epoch_ ? resume_[v] : 0;
    for (; k < cells; ++k) {
      ++work_;
      const std::size_t cell = static_cast<std::size_t>(y0 + static_cast<int>(k / width)) * cellsX_ +
                               static_cast<std::size_t>(x0) + k % width;
      for (std::uint32_t q = cellHead_[cell]; q != kNone; q = cellNext_[q]) {
        ++work_;
        if (q == ia || q == v || q == ic) continue;
        const Point2& point = p_[q];
        if (SamePoint(point, a) || SamePoint(point, b) || SamePoint(point, c)) continue;
        if (InTriangle(point, a, b, c)) {
          Wait(v, q);
          resume_[v] = k;
          resumeEpoch_[v] = epoch_;
          return false;
        }
      }
    }
    return true;
  }

  // Corners that turn right or not at all can lie in another's triangle; they sit in the grid.
  void UpdateBlocker(std::uint32_t v) {
    const bool is = Cross(p_[prev_[v]], p_[v], p_[next_[v]]) <= 0;
    if (is != (blocker_[v] != 0)) SetBlocker(v, is);
  }

  void SetBlocker(std::uint32_t v, bool is) {
    blocker_[v] = is ? 1 : 0;
    const std::size_t cell = Cell(p_[v]);
    if (is) {
      ++epoch_;  // a scan cannot start where it stopped before
      cellPrev_[v] = kNone;
      cellNext_[v] = cellHead_[cell];
      if (cellHead_[cell] != kNone) cellPrev_[cellHead_[cell]] = v;
      cellHead_[cell] = v;
      return;
    }
    if (cellPrev_[v] != kNone) {
      cellNext_[cellPrev_[v]] = cellNext_[v];
    } else {
      cellHead_[cell] = cellNext_[v];
    }
    if (cellNext_[v] != kNone) cellPrev_[cellNext_[v]] = cellPrev_[v];
    // Whatever waited on it is tested again.
    for (std::uint32_t w = waitHead_[v]; w != kNone;) {
      const std::uint32_t following = waitNext_[w];
      waitingOn_[w] = kNone;
      waitPrev_[w] = kNone;
      waitNext_[w] = kNone;
      if (removed_[w] == 0) Enqueue(w);
      w = following;
    }
    waitHead_[v] = kNone;
  }

  void Wait(std::uint32_t v, std::uint32_t on) {
    Unwait(v);
    waitingOn_[v] = on;
    waitPrev_[v] = kNone;
    waitNext_[v] = waitHead_[on];
    if (waitHead_[on] != kNone) waitPrev_[waitHead_[on]] = v;
    waitHead_[on] = v;
  }

  void Unwait(std::uint32_t v) {
    const std::uint32_t on = waitingOn_[v];
    if (on == kNone) return;
    if (waitPrev_[v] != kNone) {
      waitNext_[waitPrev_[v]] = waitNext_[v];
    } else {
      waitHead_[on] = waitNext_[v];
    }
    if (waitNext_[v] != kNone) waitPrev_[waitNext_[v]] = waitPrev_[v];
    waitingOn_[v] = kNone;
    waitPrev_[v] = kNone;
    waitNext_[v] = kNone;
  }

  // About one cell per corner, square in the polygon's bounds.
  void MakeGrid(std::size_t n) {
    double lowX = p_[0].x, highX = p_[0].x, lowY = p_[0].y, highY = p_[0].y;
    for (std::size_t i = 1; i < n; ++i) {
      lowX = std::min(lowX, p_[i].x);
      highX = std::max(highX, p_[i].x);
      lowY = std::min(lowY, p_[i].y);
      highY = std::max(highY, p_[i].y);
    }
    const double width = highX - lowX;
    const double height = highY - lowY;
    const double cells = static_cast<double>(std::min<std::size_t>(n, std::size_t{1} << 20));
    double side = std::sqrt(cells);
    int columns = static_cast<int>(side);
    int rows = columns;
    if (width > 0 && height > 0) {
      const double aspect = std::clamp(width / height, 1.0 / cells, cells);
      columns = static_cast<int>(std::sqrt(cells * aspect));
      rows = static_cast<int>(cells / std::max(columns, 1));
    } else if (width > 0) {
      columns = static_cast<int>(cells);
      rows = 1;
    } else if (height > 0) {
      columns = 1;
      rows = static_cast<int>(cells);
    }
    cellsX_ = std::max(columns, 1);
    cellsY_ = std::max(rows, 1);
    lowX_ = lowX;
    lowY_ = lowY;
    scaleX_ = width > 0 ? cellsX_ / width : 0.0;
    scaleY_ = height > 0 ? cellsY_ / height : 0.0;
    cellHead_.assign(static_cast<std::size_t>(cellsX_) * static_cast<std::size_t>(cellsY_), kNone);
    cellNext_.assign(n, kNone);
    cellPrev_.assign(n, kNone);
  }

  int CellX(double x) const { return std::clamp(static_cast<int>((x - lowX_) * scaleX_), 0, cellsX_ - 1); }
  int CellY(double y) const { return std::clamp(static_cast<int>((y - lowY_) * scaleY_), 0, cellsY_ - 1); }
  std::size_t Cell(const Point2& point) const {
    return static_cast<std::size_t>(CellY(point.y)) * static_cast<std::size_t>(cellsX_) +
           static_cast<std::size_t>(CellX(point.x));
  }

  std::vector<Point2> p_;
  std::vector<std::uint32_t> prev_, next_, queue_;
  std::vector<std::uint8_t> blocker_, removed_, queued_;
  std::size_t queueHead_ = 0;
  std::size_t queueSize_ = 0;
  std::vector<std::uint32_t> waitingOn_, waitNext_, waitPrev_, waitHead_;
  // Where a corner's last ear test found its blocker: the cell of its scan, and the epoch then.
  std::vector<std::size_t> resume_;
  std::vector<std::uint32_t> resumeEpoch_;
  std::uint32_t epoch_ = 0;
  std::vector<std::uint32_t> cellHead_, cellNext_, cellPrev_;
  int cellsX_ = 1;
  int cellsY_ = 1;
  double lowX_ = 0, lowY_ = 0, scaleX_ = 0, scaleY_ = 0;
  std::size_t work_ = 0;
};

// What one sub-mesh is made of: runs of faces, and its name.
struct MeshPlan {
  std::string name;
  std::vector<std::pair<std::size_t, std::size_t>> faces;  // first face, count
};

std::vector<MeshPlan> PlanMeshes(const ObjData& data, std::size_t maxGroupMeshes) {
  auto named = [](const std::string& name) { return name.empty() ? std::string("default") : name; };
  std::vector<MeshPlan> plans;
  if (data.groups.size() <= maxGroupMeshes) {
    for (const ObjGroup& group : data.groups)
      plans.push_back({named(group.name), {{group.firstFace, group.faceCount}}});
    return plans;
  }
  if (data.materials.empty()) {
    plans.push_back({"default", {{0, data.faceCount()}}});
    return plans;
  }
  std::unordered_map<std::string, std::size_t> byName;
  for (const ObjGroup& run : data.materials) {
    const auto [at, added] = byName.try_emplace(run.name, plans.size());
    if (added) plans.push_back({named(run.name), {}});
    plans[at->second].faces.emplace_back(run.firstFace, run.faceCount);
  }
  if (plans.size() > maxGroupMeshes) {
    plans.assign(1, MeshPlan{"default", {{0, data.faceCount()}}});
  }
  return plans;
}

// Where a sub-mesh's faces are split between threads: `count` parts of about equal corners, as
// (run, face) places; part p runs from place p to place p + 1.
struct FacePlace {
  std::size_t run = 0;
  std::size_t face = 0;
};

// The threads of one building, used for the sub-meshes large enough to share.
struct MeshThreads {
  obj_threads::BlockThreads* pool = nullptr;  // none: the calling thread alone
  unsigned count = 1;
  std::size_t minCornersPerThread = 1;
  // How many parts a sub-mesh of `corners` corners is split into.
  [[nodiscard]] unsigned PartsFor(std::size_t corners) const {
    if (pool == nullptr) return 1;
    return static_cast<unsigned>(
        std::clamp<std::size_t>(corners / std::max<std::size_t>(minCornersPerThread, 1), 1, count));
  }
  // Runs work(part) for parts [0, parts): on the threads, or here for one part.
  void Run(unsigned parts, const std::function<void(unsigned)>& work) const {
    if (parts <= 1) {
      work(0);
      return;
    }
    pool->Run([&](unsigned t) {
      if (t < parts) work(t);
    });
  }
};

// Smooth, area-weighted normals for the vertices of `mesh` the file gave none (`given[v]` 0; all
// of them without `given`), from its triangles. The vertices are split in ranges between the
// threads, each thread going over every triangle and adding to its own range only: every sum
// takes its triangles in order, as one thread would, so the normals are the same on any number.
void SmoothNormals(ObjSubMesh& mesh, const std::vector<std::uint8_t>* given, const MeshThreads& threads,
                   const std::function<bool()>& stop, bool& stopped) {
  const std::size_t vertexCount = mesh.vertices.size();
  // Without given normals the sums are made in place.
  std::vector<Vector3> separate;
  if (given != nullptr) separate.assign(vertexCount, Vector3(0.0f));
  std::vector<Vector3>& sum = given != nullptr ? separate : mesh.normals;
  const unsigned parts = threads.PartsFor(mesh.indices.size());
  std::atomic<bool> halted{false};
  threads.Run(parts, [&](unsigned part) {
    const auto low = static_cast<std::uint32_t>(vertexCount * part / parts);
    const auto high = static_cast<std::uint32_t>(vertexCount * (part + 1) / parts);
    const std::uint32_t* indices = mesh.indices.data();
    const Vector3* vertices = mesh.vertices.data();
    Vector3* sums = sum.data();
    const std::size_t size = mesh.indices.size();
    for (std::size_t t = 0; t + 2 < size; t += 3) {
      if ((t & 0x3FFFF) == 0 && t != 0 && stop && (halted.load(std::memory_order_relaxed) || stop())) {
        halted.store(true, std::memory_order_relaxed);
        return;
      }
      const std::uint32_t a = indices[t];
      const std::uint32_t b = indices[t + 1];
      const std::uint32_t c = indices[t + 2];
      const bool inA = a - low < high - low;
      const bool inB = b - low < high - low;
      const bool inC = c - low < high - low;
      if (!(inA || inB || inC)) continue;
      const Vector3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
      if (inA) sums[a] += n;
      if (inB) sums[b] += n;
      if (inC) sums[c] += n;
    }
    for (std::size_t v = low; v < high; ++v) {
      if (given != nullptr && (*given)[v] != 0) continue;
      const float length = glm::length(sum[v]);
      mesh.normals[v] = length > 0.0f ? sum[v] / length : Vector3(0.0f, 1.0f, 0.0f);
    }
  });
  if (halted.load()) stopped = true;
}

// Room for `count` values in `values`, then `count` of them (zero): asking for huge pages
// first makes the first writes to fresh memory cheap.
template <class T>
void FreshArray(std::vector<T>& values, std::size_t count) {
  values.reserve(count);
  constexpr std::uintptr_t kPage = 4096;
  const auto from = (reinterpret_cast<std::uintptr_t>(values.data()) + kPage - 1) & ~(kPage - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(values.data() + count)) & ~(kPage - 1);
  if (count * sizeof(T) >= (std::size_t{1} << 22) && to > from) {
    obj_storage::AdviseHugePages(reinterpret_cast<void*>(from), to - from);
  }
  values.resize(count);
}

// A sub-mesh whose every corner's texture coordinate index is its position's, or none is, and
// likewise for normals: a corner is then known by its position, and the vertices are numbered by
// a table over the positions (the first corner of each position in the sub-mesh's order gives
// its number, as the hash table would) instead of by hashing every corner. `firstAt` and
// `vertexOf` have a place per position; `firstAt` holds kNoCorner throughout and is left so.
// False, with nothing built, when the sub-mesh is not of that form.
constexpr std::uint32_t kNoCorner = 0xFFFFFFFFu;

bool BuildByPosition(const ObjData& data, const MeshPlan& plan, const std::vector<std::size_t>& faceStart,
                     const MeshThreads& threads, std::vector<Triangulator>& triangulators,
                     std::vector<std::atomic<std::uint32_t>>& firstAt, std::vector<std::uint32_t>& vertexOf,
                     ObjSubMesh& mesh, const std::function<bool()>& stop, bool& stopped) {
  // Corner and face counts before each run of the plan.
  const std::size_t runs = plan.faces.size();
  std::vector<std::size_t> runCorners(runs + 1, 0);
  std::vector<std::size_t> runFaces(runs + 1, 0);
  for (std::size_t r = 0; r < runs; ++r) {
    const auto [first, count] = plan.faces[r];
    runCorners[r + 1] = runCorners[r] + (faceStart[first + count] - faceStart[first]);
    runFaces[r + 1] = runFaces[r] + count;
  }
  const std::size_t cornerCount = runCorners[runs];
  if (data.corners.size() >= kNoCorner) return false;
  const unsigned parts = threads.PartsFor(cornerCount);
  // Parts of about equal corners, on face bounds.
  std::vector<FacePlace> places(parts + 1);
  {
    std::size_t r = 0;
    for (unsigned p = 0; p <= parts; ++p) {
      const std::size_t target = cornerCount * p / parts;
      while (r + 1 < runs && runCorners[r + 1] <= target) ++r;
      if (p == parts || runs == 0) {
        places[p] = {runs == 0 ? 0 : runs - 1,
                     runs == 0 ? 0 : plan.faces[runs - 1].first + plan.faces[runs - 1].second};
        continue;
      }
      const auto [first, count] = plan.faces[r];
      const std::size_t corner = faceStart[first] + (target - runCorners[r]);
      // The first face of the run that starts at or after that corner.
      const auto at = std::lower_bound(faceStart.begin() + static_cast<std::ptrdiff_t>(first),
                                       faceStart.begin() + static_cast<std::ptrdiff_t>(first + count), corner);
      places[p] = {r, static_cast<std::size_t>(at - faceStart.begin())};
    }
  }
  // Calls visit(face, planCorner, planFace) for the faces of part `part`, asking `stop` now and then.
  std::atomic<bool> halted{false};
  auto forFaces = [&](unsigned part, auto&& visit) {
    FacePlace at = places[part];
    const FacePlace end = places[part + 1];
    std::size_t done = 0;
    while (at.run < runs && (at.run < end.run || (at.run == end.run && at.face < end.face))) {
      const auto [first, count] = plan.faces[at.run];
      const std::size_t last = at.run == end.run ? end.face : first + count;
      for (std::size_t f = at.face; f < last; ++f) {
        if ((++done & 4095) == 0 && stop && (halted.load(std::memory_order_relaxed) || stop())) {
          halted.store(true, std::memory_order_relaxed);
          return;
        }
        visit(f, runCorners[at.run] + (faceStart[f] - faceStart[first]), runFaces[at.run] + (f - first));
      }
      ++at.run;
      if (at.run < runs) at.face = plan.faces[at.run].first;
    }
  };
  const ObjCorner* corners = data.corners.data();
  // Which forms the corners take: bit 0 none, bit 1 the position's index, bit 2 another.
  std::vector<unsigned> uvForms(parts, 0);
  std::vector<unsigned> normalForms(parts, 0);
  auto form = [](std::int32_t index, std::int32_t position) { return index < 0 ? 1u : (index == position ? 2u : 4u); };
  // The forms, then (when they allow it) the first corner of each position.
  threads.Run(parts, [&](unsigned part) {
    unsigned uvs = 0;
    unsigned normals = 0;
    forFaces(part, [&](std::size_t f, std::size_t, std::size_t) {
      const std::size_t begin = faceStart[f];
      for (std::size_t c = begin; c < begin + data.faceSizes[f]; ++c) {
        uvs |= form(corners[c].texcoord, corners[c].position);
        normals |= form(corners[c].normal, corners[c].position);
      }
    });
    uvForms[part] = uvs;
    normalForms[part] = normals;
  });
  unsigned uvs = 0;
  unsigned normals = 0;
  for (unsigned p = 0; p < parts; ++p) {
    uvs |= uvForms[p];
    normals |= normalForms[p];
  }
  if (halted.load()) {
    stopped = true;
    return true;
  }
  const bool byPosition = (uvs == 1 || uvs == 2 || uvs == 0) && (normals == 1 || normals == 2 || normals == 0);
  if (!byPosition) return false;
  threads.Run(parts, [&](unsigned part) {
    forFaces(part, [&](std::size_t f, std::size_t, std::size_t) {
      const std::size_t begin = faceStart[f];
      for (std::size_t c = begin; c < begin + data.faceSizes[f]; ++c) {
        std::atomic<std::uint32_t>& first = firstAt[static_cast<std::size_t>(corners[c].position)];
        auto seen = first.load(std::memory_order_relaxed);
        const auto mine = static_cast<std::uint32_t>(c);
        while (mine < seen && !first.compare_exchange_weak(seen, mine, std::memory_order_relaxed)) {
        }
      }
    });
  });
  auto clearFirsts = [&] {
    threads.Run(parts, [&](unsigned part) {
      FacePlace at = places[part];
      const FacePlace end = places[part + 1];
      while (at.run < runs && (at.run < end.run || (at.run == end.run && at.face < end.face))) {
        const auto [first, count] = plan.faces[at.run];
        const std::size_t last = at.run == end.run ? end.face : first + count;
        for (std::size_t c = faceStart[at.face]; c < faceStart[last]; ++c) {
          firstAt[static_cast<std::size_t>(corners[c].position)].store(kNoCorner, std::memory_order_relaxed);
        }
        ++at.run;
        if (at.run < runs) at.face = plan.faces[at.run].first;
      }
    });
  };
  if (halted.load()) {
    clearFirsts();
    stopped = true;
    return true;
  }
  const bool anyUv = uvs == 2;
  const bool missingNormal = normals == 1;
  // How many positions each part is the first to name.
  std::vector<std::size_t> newVertices(parts + 1, 0);
  threads.Run(parts, [&](unsigned part) {
    std::size_t count = 0;
    forFaces(part, [&](std::size_t f, std::size_t, std::size_t) {
      const std::size_t begin = faceStart[f];
      for (std::size_t c = begin; c < begin + data.faceSizes[f]; ++c) {
        count += firstAt[static_cast<std::size_t>(corners[c].position)].load(std::memory_order_relaxed) == c ? 1 : 0;
      }
    });
    newVertices[part + 1] = count;
  });
  for (unsigned p = 0; p < parts; ++p) newVertices[p + 1] += newVertices[p];
  const std::size_t vertexCount = newVertices[parts];
  const std::size_t triangleCount = cornerCount - 2 * runFaces[runs];
  FreshArray(mesh.vertices, vertexCount);
  FreshArray(mesh.normals, vertexCount);
  if (anyUv) FreshArray(mesh.uv, vertexCount);
  if (!data.colors.empty()) FreshArray(mesh.colors, vertexCount);
  FreshArray(mesh.indices, triangleCount * 3);
  // The vertices, numbered in order, each written by the thread of its first corner.
  threads.Run(parts, [&](unsigned part) {
    std::size_t next = newVertices[part];
    forFaces(part, [&](std::size_t f, std::size_t, std::size_t) {
      const std::size_t begin = faceStart[f];
      for (std::size_t c = begin; c < begin + data.faceSizes[f]; ++c) {
        const ObjCorner& corner = corners[c];
        const auto position = static_cast<std::size_t>(corner.position);
        if (firstAt[position].load(std::memory_order_relaxed) != c) continue;
        const std::size_t v = next++;
        vertexOf[position] = static_cast<std::uint32_t>(v);
        mesh.vertices[v] = At3(data.positions, corner.position);
        if (corner.normal >= 0) mesh.normals[v] = At3(data.normals, corner.normal);
        if (anyUv) {
          const std::size_t t = static_cast<std::size_t>(corner.texcoord) * 2;
          mesh.uv[v] = {data.texcoords[t], data.texcoords[t + 1]};
        }
        if (!data.colors.empty()) mesh.colors[v] = Color(At3(data.colors, corner.position), 1.0f);
      }
    });
  });
  // The triangles: a face of n corners starting at plan corner k, the f-th face of the plan,
  // has n - 2 triangles from index 3 (k - 2 f) on.
  threads.Run(parts, [&](unsigned part) {
    Triangulator& triangulator = triangulators[part];
    std::vector<float> polygon;
    std::vector<std::uint32_t> triangles;
    std::uint32_t* out = mesh.indices.data();
    forFaces(part, [&](std::size_t f, std::size_t planCorner, std::size_t planFace) {
      const std::size_t begin = faceStart[f];
      const std::size_t n = data.faceSizes[f];
      std::uint32_t* at = out + 3 * (planCorner - 2 * planFace);
      if (n == 3) {
        for (std::size_t c = 0; c < 3; ++c) at[c] = vertexOf[static_cast<std::size_t>(corners[begin + c].position)];
        return;
      }
      polygon.resize(n * 3);
      for (std::size_t c = 0; c < n; ++c) {
        const Vector3 p = At3(data.positions, corners[begin + c].position);
        polygon[c * 3] = p.x;
        polygon[c * 3 + 1] = p.y;
        polygon[c * 3 + 2] = p.z;
      }
      triangles.clear();
      triangulator.Run(polygon.data(), n, triangles);
      for (const std::uint32_t corner : triangles) {
        *at++ = vertexOf[static_cast<std::size_t>(corners[begin + corner].position)];
      }
    });
  });
  clearFirsts();
  if (halted.load()) {
    stopped = true;
    return true;
  }
  if (missingNormal) SmoothNormals(mesh, nullptr, threads, stop, stopped);
  return true;
}

ObjSubMesh BuildMesh(const ObjData& data, const MeshPlan& plan, const std::vector<std::size_t>& faceStart,
                     Triangulator& triangulator, const MeshThreads& threads, const std::function<bool()>& stop,
                     bool& stopped) {
  ObjSubMesh mesh;
  mesh.name = plan.name;
  std::size_t cornerCount = 0;
  for (const auto& [first, count] : plan.faces) cornerCount += faceStart[first + count] - faceStart[first];
  CornerTable table(cornerCount);
  bool anyUv = false;
  bool missingNormal = false;
  std::vector<ObjCorner> vertexCorners;
  vertexCorners.reserve(cornerCount / 2 + 3);
  mesh.indices.reserve(cornerCount * 3 / 2 + 3);
  std::vector<float> polygon;
  std::vector<std::uint32_t> faceVertices;
  std::vector<std::uint32_t> triangles;
  std::size_t facesDone = 0;
  for (const auto& [first, count] : plan.faces) {
    for (std::size_t f = first; f < first + count; ++f) {
      if ((++facesDone & 4095) == 0 && stop && stop()) {
        stopped = true;
        return mesh;
      }
      const std::size_t begin = faceStart[f];
      const std::size_t n = data.faceSizes[f];
      faceVertices.resize(n);
      for (std::size_t c = 0; c < n; ++c) {
        const ObjCorner& corner = data.corners[begin + c];
        bool added = false;
        faceVertices[c] = table.Find(corner, static_cast<std::uint32_t>(vertexCorners.size()), added);
        if (added) {
          vertexCorners.push_back(corner);
          anyUv = anyUv || corner.texcoord >= 0;
          missingNormal = missingNormal || corner.normal < 0;
        }
      }
      if (n == 3) {
        mesh.indices.insert(mesh.indices.end(), faceVertices.begin(), faceVertices.end());
        continue;
      }
      polygon.resize(n * 3);
      for (std::size_t c = 0; c < n; ++c) {
        const Vector3 p = At3(data.positions, data.corners[begin + c].position);
        polygon[c * 3] = p.x;
        polygon[c * 3 + 1] = p.y;
        polygon[c * 3 + 2] = p.z;
      }
      triangles.clear();
      triangulator.Run(polygon.data(), n, triangles);
      for (const std::uint32_t corner : triangles) mesh.indices.push_back(faceVertices[corner]);
    }
  }
  const std::size_t vertexCount = vertexCorners.size();
  mesh.vertices.resize(vertexCount);
  mesh.normals.assign(vertexCount, Vector3(0.0f));
  if (anyUv) mesh.uv.assign(vertexCount, Vector2(0.0f));
  if (!data.colors.empty()) mesh.colors.resize(vertexCount);
  for (std::size_t v = 0; v < vertexCount; ++v) {
    const ObjCorner& corner = vertexCorners[v];
    mesh.vertices[v] = At3(data.positions, corner.position);
    if (corner.normal >= 0) mesh.normals[v] = At3(data.normals, corner.normal);
    if (anyUv && corner.texcoord >= 0) {
      const std::size_t t = static_cast<std::size_t>(corner.texcoord) * 2;
      mesh.uv[v] = {data.texcoords[t], data.texcoords[t + 1]};
    }
    if (!data.colors.empty()) {
      const Vector3 c = At3(data.colors, corner.position);
      mesh.colors[v] = Color(c, 1.0f);
    }
  }
  if (missingNormal) {
    std::vector<std::uint8_t> given(vertexCount, 0);
    for (std::size_t v = 0; v < vertexCount; ++v) given[v] = vertexCorners[v].normal >= 0 ? 1 : 0;
    SmoothNormals(mesh, &given, threads, stop, stopped);
  }
  return mesh;
}

}  // namespace

Result<std::vector<ObjSubMesh>> BuildObjMeshes(const ObjData& data, const ObjMeshOptions& options) {
  try {
    std::vector<std::size_t> faceStart(data.faceSizes.size() + 1, 0);
    for (std::size_t f = 0; f < data.faceSizes.size(); ++f) faceStart[f + 1] = faceStart[f] + data.faceSizes[f];
    const std::vector<MeshPlan> plans = PlanMeshes(data, options.maxGroupMeshes);
    std::vector<ObjSubMesh> meshes;
    meshes.reserve(plans.size());
    MeshThreads threads;
    threads.count = options.threads != 0 ? options.threads : obj_threads::Cores();
    threads.minCornersPerThread = options.minCornersPerThread;
    const std::size_t largest =
        std::accumulate(plans.begin(), plans.end(), std::size_t{0}, [&](std::size_t most, const MeshPlan& plan) {
          std::size_t corners = 0;
          for (const auto& [first, count] : plan.faces) corners += faceStart[first + count] - faceStart[first];
          return std::max(most, corners);
        });
    std::optional<obj_threads::BlockThreads> pool;
    if (threads.count > 1 && largest / std::max<std::size_t>(threads.minCornersPerThread, 1) >= 2) {
      threads.count = static_cast<unsigned>(
          std::min<std::size_t>(threads.count, largest / std::max<std::size_t>(threads.minCornersPerThread, 1)));
      pool.emplace(threads.count);
      threads.pool = &*pool;
    }
    std::vector<Triangulator> triangulators(threads.count);
    // The tables by position, made once for every sub-mesh.
    std::vector<std::atomic<std::uint32_t>> firstAt;
    std::vector<std::uint32_t> vertexOf;
    if (options.joinByPosition && !data.faceSizes.empty()) {
      firstAt = std::vector<std::atomic<std::uint32_t>>(data.positionCount());
      vertexOf.resize(data.positionCount());
      const unsigned parts = threads.PartsFor(data.positionCount());
      threads.Run(parts, [&](unsigned part) {
        const std::size_t from = firstAt.size() * part / parts;
        const std::size_t to = firstAt.size() * (part + 1) / parts;
        for (std::size_t i = from; i < to; ++i) firstAt[i].store(kNoCorner, std::memory_order_relaxed);
      });
    }
    for (const MeshPlan& plan : plans) {
      bool stopped = options.stop && options.stop();
      if (!stopped) {
        ObjSubMesh mesh;
        mesh.name = plan.name;
        const bool built = options.joinByPosition && BuildByPosition(data, plan, faceStart, threads, triangulators,
                                                                     firstAt, vertexOf, mesh, options.stop, stopped);
        if (!built && !stopped)
          mesh = BuildMesh(data, plan, faceStart, triangulators[0], threads, options.stop, stopped);
        meshes.push_back(std::move(mesh));
      }
      if (stopped) return Error(errc::kCancelled, "the import was cancelled");
    }
    return meshes;
  } catch (const std::bad_alloc&) {
    return Error(errc::kParse, "not enough memory for the model");
  }
}

std::vector<std::uint32_t> TriangulatePolygon(const float* points, std::size_t cornerCount) {
  std::vector<std::uint32_t> out;
  out.reserve(cornerCount >= 3 ? (cornerCount - 2) * 3 : 0);
  Triangulator().Run(points, cornerCount, out);
  return out;
}

Ref<Material> ObjDefaultMaterial() {
  static const std::shared_ptr<Material> material = [] {
    auto m = std::make_shared<Material>();
    m->name = "Default-Material";
    return m;
  }();
  return Ref<Material>(material);
}

namespace {

void AddObjMeshes(const Ref<SceneObject>& root, std::vector<ObjSubMesh>& meshes, Scene* scene) {
  for (ObjSubMesh& sub : meshes) {
    Ref<SceneObject> child = SceneObject::Create(sub.name, scene);
    child->transform()->SetParent(root->transform(), false);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = sub.name;
    mesh->SetVertices(std::move(sub.vertices));
    mesh->SetNormals(std::move(sub.normals));
    if (!sub.uv.empty()) mesh->SetUV(std::move(sub.uv));
    if (!sub.colors.empty()) mesh->SetColors(std::move(sub.colors));
    mesh->SetTriangles(std::move(sub.indices));
    child->AddComponent<MeshFilter>()->SetMesh(Ref<Mesh>(mesh));
    child->AddComponent<MeshRenderer>()->SetSharedMaterial(ObjDefaultMaterial());
  }
}

}  // namespace

Ref<SceneObject> CreateObjModel(std::vector<ObjSubMesh> meshes, const std::string& name, Scene* scene) {
  Ref<SceneObject> root;
  try {
    root = SceneObject::Create(name, scene);
    AddObjMeshes(root, meshes, scene);
  } catch (const std::bad_alloc&) {
    // Nothing half-made stays in the scene.
    if (root) DestroyImmediate(root);
    return Ref<SceneObject>();
  }
  return root;
}

Result<Ref<SceneObject>> ObjImporter::Load(std::string_view text, const std::string& name, Scene* scene) {
  Result<ObjData> data = ReadObj(text);
  if (!data.Ok()) return data.GetError();
  Result<std::vector<ObjSubMesh>> meshes = BuildObjMeshes(data.Value());
  if (!meshes.Ok()) return meshes.GetError();
  Ref<SceneObject> model = CreateObjModel(std::move(meshes).Value(), name, scene);
  if (!model) return Error(errc::kParse, "not enough memory for the model");
  return model;
}

}  // namespace quarvel
