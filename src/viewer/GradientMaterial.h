// Colours the mesh of its object vertex by vertex, once before the first frame: from a text asset
// (method 0), from a file read line by line (method 1, `filePath`; relative paths are taken below
// the assets folder), or as a red-to-green gradient along the first texture coordinate (any other
// method). A bad colour text leaves the mesh as it was and logs why. The colours show where the
// object's material draws vertex colours. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/assets/TextAsset.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Mesh.h"

namespace quarvel {

class GradientMaterial : public Component {
 public:
  Ref<TextAsset> textFile;
  std::string filePath;
  int method = 0;

  void Start() override { ApplyColoring(); }

 private:
  void ApplyColoring();
  [[nodiscard]] std::optional<std::vector<Color>> UseTextAsset(const Mesh& mesh);
  [[nodiscard]] std::optional<std::vector<Color>> UseStreamFile(const Mesh& mesh);
  [[nodiscard]] std::vector<Color> ExampleColoring(const Mesh& mesh);
};

}  // namespace quarvel
