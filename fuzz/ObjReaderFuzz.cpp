// Feeds arbitrary bytes to the OBJ reader on one thread and on three (blocks of a few bytes, as
// the first byte says), and to the local-name rules. A model's indices stay inside its arrays,
// both readings agree, every polygon triangulates into corners of its own; a valid local name
// holds no separator, and an extension is a suffix of its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/CloudNames.h"
#include "platform/assets/ObjModel.h"
#include "platform/assets/ObjReader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const quarvel::Result<quarvel::ObjData> one = quarvel::ReadObj(text, quarvel::ObjReadOptions{1});
  if (one.Ok()) {
    const quarvel::ObjData& d = one.Value();
    std::size_t corners = 0;
    for (const auto n : d.faceSizes) corners += n;
    Check(corners == d.corners.size() && !d.faceSizes.empty());
    for (const quarvel::ObjCorner& c : d.corners) {
      Check(c.position >= 0 && static_cast<std::size_t>(c.position) < d.positionCount());
      Check(c.texcoord < 0 || static_cast<std::size_t>(c.texcoord) < d.texcoordCount());
      Check(c.normal < 0 || static_cast<std::size_t>(c.normal) < d.normalCount());
    }
    std::size_t at = 0;
    std::vector<float> polygon;
    for (const auto n : d.faceSizes) {
      polygon.clear();
      for (std::size_t c = 0; c < n; ++c) {
        const auto p = static_cast<std::size_t>(d.corners[at + c].position) * 3;
        polygon.insert(polygon.end(), d.positions.begin() + static_cast<std::ptrdiff_t>(p),
                       d.positions.begin() + static_cast<std::ptrdiff_t>(p + 3));
      }
      const std::vector<std::uint32_t> triangles = quarvel::TriangulatePolygon(polygon.data(), n);
      Check(triangles.size() == (n - 2) * 3);
      for (const std::uint32_t t : triangles) Check(t < n);
      at += n;
    }
  }
  // Blocks of at least a megabyte are the rule; a tiny buffer still splits the file reading.
  const quarvel::Result<quarvel::ObjData> three = quarvel::ReadObj(text, quarvel::ObjReadOptions{3});
  Check(one.Ok() == three.Ok());
  if (one.Ok()) Check(one.Value().corners == three.Value().corners && one.Value().groups == three.Value().groups);
  if (!one.Ok()) Check(one.GetError().message == three.GetError().message);

  const std::string_view name(text.data(), std::min<std::size_t>(text.size(), 64));
  if (quarvel::cloud::IsValidLocalName(name)) {
    Check(name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos);
    Check(name != "." && name != "..");
  }
  const std::string_view extension = quarvel::cloud::FileExtension(name);
  Check(extension.empty() || name.substr(name.size() - extension.size()) == extension);
  return 0;
}
