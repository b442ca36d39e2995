/*
 * Picks one of three colour sources by `method`, builds the complete colour vector and hands it to
 * the mesh in a single SetColors call. The text and file routes can fail, which they log and
 * report as nullopt; the gradient route always returns a vector. The three routes take the mesh by
 * const reference, so ApplyColoring is the one place that changes it.
 */
#include "viewer/GradientMaterial.h"

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "viewer/VertexColors.h"

namespace quarvel {

void GradientMaterial::ApplyColoring() {
  Ref<MeshFilter> filter = GetComponent<MeshFilter>();
  // An object without a MeshFilter and a filter without a mesh both end as a null `mesh`, so one
  // check covers them.
  Ref<Mesh> mesh = filter ? filter->mesh() : Ref<Mesh>();
  if (!mesh) {
    Log::Error("GradientMaterial on {}: no mesh to colour", gameObject() ? gameObject()->name : std::string());
    return;
  }
  std::optional<std::vector<Color>> colors;
  if (method == 0) {
    colors = UseTextAsset(*mesh);
  } else if (method == 1) {
    colors = UseStreamFile(*mesh);
  } else {
    colors = ExampleColoring(*mesh);
  }
  // Built aside first: an abandoned colouring sets nothing.
  if (colors) mesh->SetColors(std::move(*colors));
}

std::optional<std::vector<Color>> GradientMaterial::UseTextAsset(const Mesh& mesh) {
  Log::Info("mesh.vertices: {}", mesh.vertexCount());
  if (!textFile) {
    Log::Error("GradientMaterial: no colour text is set; the colouring is abandoned");
    return std::nullopt;
  }
  Result<std::vector<Color>> colors =
      ColorsFromText(textFile->text, static_cast<std::size_t>(mesh.vertexCount()), true);
  if (!colors) {
    Log::Error("GradientMaterial: {}: {}; the colouring is abandoned", textFile->name, colors.GetError().message);
    return std::nullopt;
  }
  return std::move(colors).Value();
}

std::optional<std::vector<Color>> GradientMaterial::UseStreamFile(const Mesh& mesh) {
  std::filesystem::path path = filePath;
  // An empty path stays empty, since joined to the root it would name the assets folder itself.
  // With the root "/data", "colours/a.txt" becomes "/data/colours/a.txt"; an absolute path is used
  // as given.
  if (!path.empty() && path.is_relative()) path = Engine::options().assetsRoot / path;
  // A line of three numbers per vertex: a gigabyte is tens of millions of vertices.
  constexpr std::uint64_t kLargestColourFile = std::uint64_t{1} << 30;
  // Two failures can follow: the opening, logged with just its own message, and the parsing of the
  // lines, logged with the path in front.
  Result<TextFileLines> lines = TextFileLines::Open(path, kLargestColourFile);
  if (!lines) {
    Log::Error("GradientMaterial: {}; the colouring is abandoned", lines.GetError().message);
    return std::nullopt;
  }
  Result<std::vector<Color>> colors =
      ColorsFromLines(lines.Value(), static_cast<std::size_t>(mesh.vertexCount()), true);
  if (!colors) {
    Log::Error("GradientMaterial: {}: {}; the colouring is abandoned", path.string(), colors.GetError().message);
    return std::nullopt;
  }
  return std::move(colors).Value();
}

std::vector<Color> GradientMaterial::ExampleColoring(const Mesh& mesh) { return GradientColors(mesh.uv(), true); }

namespace {

const bool kRegistered = reflect::Register<GradientMaterial>("GradientMaterial")
                             .Base<Component>()
                             .Field("textFile", &GradientMaterial::textFile)
                             .Field("filePath", &GradientMaterial::filePath)
                             .Field("method", &GradientMaterial::method);

}  // namespace

}  // namespace quarvel
