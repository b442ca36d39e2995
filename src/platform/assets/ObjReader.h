// Reader of Wavefront OBJ geometry into raw arrays: positions (with optional vertex colours),
// texture coordinates, normals, polygon faces as index triples, and the object and group names
// ("o", "g") and material names ("usemtl") as face ranges in file order. Every other keyword is
// skipped; no material library is ever opened. Lines and faces have a bounded size, so a hostile
// file costs a bounded amount of memory per line before it is refused. Numbers go through the strict number reader
// (correctly rounded, "nan", "inf" and out-of-range values refused). UTF-8 with or without a byte order mark is read in
// place; UTF-16 and UTF-32 with a byte order mark are converted to UTF-8 first.
//
// Large inputs are cut into blocks, one per thread; a line belongs to the block it starts in, and
// a file is read block by block into buffers each thread reuses. Negative (relative) indices are
// resolved against the counts at their line, positive ones are checked once all blocks are in.
// Errors name the first bad line. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/ObjArray.h"
#include "platform/core/Error.h"

namespace quarvel {

// One corner of a face: 0-based indices into the arrays, -1 where the corner has none.
struct ObjCorner {
  std::int32_t position = -1;
  std::int32_t texcoord = -1;
  std::int32_t normal = -1;
  bool operator==(const ObjCorner&) const = default;
};

// A run of faces under one "o" or "g" name (or one "usemtl" name); faces before any name form a
// run named "". Names that hold no face make no run.
struct ObjGroup {
  std::string name;
  std::size_t firstFace = 0;
  std::size_t faceCount = 0;
  bool operator==(const ObjGroup&) const = default;
};

struct ObjData {
  ObjArray<float> positions;  // x y z per vertex
  ObjArray<float> colors;     // r g b per vertex when any "v" line has a colour, else empty
  ObjArray<float> texcoords;  // u v per texture coordinate
  ObjArray<float> normals;    // x y z per normal
  ObjArray<ObjCorner> corners;
  ObjArray<std::uint32_t> faceSizes;  // corners per face, in order
  std::vector<ObjGroup> groups;
  std::vector<ObjGroup> materials;  // runs of faces under one "usemtl" name, across groups

  [[nodiscard]] std::size_t positionCount() const { return positions.size() / 3; }
  [[nodiscard]] std::size_t texcoordCount() const { return texcoords.size() / 2; }
  [[nodiscard]] std::size_t normalCount() const { return normals.size() / 3; }
  [[nodiscard]] std::size_t faceCount() const { return faceSizes.size(); }
};

struct ObjReadOptions {
  // 0: one per core this process may use; a small input always uses one.
  unsigned threads = 0;
  // Bytes per read from a file into the buffer each thread reuses.
  std::size_t bufferSize = std::size_t{1} << 18;
  // The longest line, in bytes before its line feed; a longer one is an error naming it, found
  // without reading more of it than this.
  std::size_t maxLineBytes = std::size_t{1} << 22;
  // The most corners of one face; a face with more is an error naming its line.
  std::uint32_t maxFaceCorners = 1u << 16;
  // Asked between parts of the reading, from any of its threads; true ends it with an error of
  // code errc::kCancelled.
  std::function<bool()> stop = nullptr;
};

// Reads OBJ text. An input without a face is an error; so is running out of memory.
[[nodiscard]] Result<ObjData> ReadObj(std::string_view text, const ObjReadOptions& options = {});
// Reads an OBJ file without loading it whole (unless it must be converted from UTF-16 or UTF-32).
// Only a regular file of at most kLargestObjFile bytes is read; a FIFO or device is refused at once.
inline constexpr std::uint64_t kLargestObjFile = std::uint64_t{16} << 30;
[[nodiscard]] Result<ObjData> ReadObjFile(const std::string& path, const ObjReadOptions& options = {});

// Converts UTF-16 or UTF-32 text that starts with a byte order mark to UTF-8 (a UTF-8 mark is
// dropped); other text comes back as it is. Invalid sequences are an error.
[[nodiscard]] Result<std::string> ObjTextToUtf8(std::string_view bytes);

}  // namespace quarvel
