/*
 * Turns asset names into shared materials, textures and meshes. Each loader looks in its cache
 * first, then checks the name, reads the file, and stores the result under the requested name. The
 * two Parse functions work on text alone, except that a material naming a texture loads it through
 * LoadTexture and so fills that cache too. Failures travel back as errors prefixed with the file
 * they concern and are not cached, so a later call tries the file again.
 */
#include "platform/render/RenderAssets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/JsonText.h"
#include "platform/engine/Engine.h"
#include "platform/render/Primitives.h"

namespace quarvel {

// The caches own what they hold, so an asset lives until Clear() even when no scene uses it. The
// key is the name exactly as asked for: "a" and "./a" reach the same file but make two entries.
std::map<std::string, std::shared_ptr<Material>, std::less<>> RenderAssets::materials_;
std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> RenderAssets::textures_;
std::map<std::string, std::shared_ptr<Mesh>, std::less<>> RenderAssets::meshes_;
std::filesystem::path RenderAssets::root_;

namespace {

// Asset names come from scene files: keep them inside their folder.
bool IsPlainName(const std::string& name) {
  // A leading slash matters because joining a path with an absolute one drops the left side: root
  // / "images" / "/x" is just "/x". Subfolders such as "walls/brick" are allowed.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  const std::filesystem::path p(name);
  // Whole path parts are compared, so "a..b" passes, while "a/../b" is refused even though it
  // would end up inside the folder.
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

// With three components alpha stays 1, from the white start value. Array components are taken as
// they are, without clamping to 0..1; the text form counts 0 to 255 per channel.
Result<Color> ParseColor(const nlohmann::json& value) {
  if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
    Color c = colors::kWhite;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!value[i].is_number()) return Error(errc::kParse, "colour components must be numbers");
      c[static_cast<int>(i)] = value[i].get<float>();
    }
    return c;
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    unsigned r = 0, g = 0, b = 0, a = 255;
    // The count of converted fields is judged together with the length. "#FF8000" converts 3 and
    // keeps alpha at 255, giving (1, 0.502, 0, 1). A nine-character text whose alpha is not
    // hexadecimal also converts 3, but is refused because only seven characters may stop there.
    const int n =
        text.size() == 9 || text.size() == 7 ? std::sscanf(text.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) : 0;
    if (n == 4 || (n == 3 && text.size() == 7)) return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  }
  return Error(errc::kParse, "a colour is [r, g, b, a] or \"#RRGGBBAA\"");
}

Result<std::string> ReadAsset(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return Error(errc::kNotFound, "cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads [[a, b, ...], ...] rows of `width` numbers each.
template <class V>
Status ReadRows(const nlohmann::json& json, const char* key, int minWidth, int width, std::vector<V>& out, V fill) {
  // An absent key is no error and leaves the output empty, which is how ParseMesh later tells that
  // a list was not given.
  auto it = json.find(key);
  if (it == json.end()) return OkStatus();
  if (!it->is_array()) return Error(errc::kParse, std::string(key) + " must be a list");
  for (const auto& row : *it) {
    if (!row.is_array() || static_cast<int>(row.size()) < minWidth || static_cast<int>(row.size()) > width) {
      return Error(errc::kParse, std::string(key) + " rows hold " + std::to_string(width) + " numbers");
    }
    // A row shorter than the full width keeps the rest of the fill value: with a white fill, the
    // colour row [1, 0, 0] becomes (1, 0, 0, 1).
    V value = fill;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!row[i].is_number()) return Error(errc::kParse, std::string(key) + " rows hold numbers");
      value[static_cast<int>(i)] = row[i].get<float>();
    }
    out.push_back(value);
  }
  return OkStatus();
}

// Needs the final vertex count, so the vertices must be read before any triangles. With 4 vertices
// the indices 0 to 3 pass and 4 is refused. Negative numbers and fractions fail the unsigned test,
// and the range is checked at 64 bits before the value is narrowed.
Status ReadIndices(const nlohmann::json& list, std::size_t vertexCount, std::vector<std::uint32_t>& out) {
  if (!list.is_array() || list.size() % 3 != 0) return Error(errc::kParse, "triangles are a list of 3 indices each");
  for (const auto& index : list) {
    if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= vertexCount) {
      return Error(errc::kParse, "a triangle index names no vertex");
    }
    out.push_back(static_cast<std::uint32_t>(index.get<std::uint64_t>()));
  }
  return OkStatus();
}

// A misspelt key would otherwise be dropped without a word.
Status OnlyKnownKeys(const nlohmann::json& object, std::initializer_list<std::string_view> known) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      std::string list;
      for (std::string_view name : known) list += (list.empty() ? "" : ", ") + std::string(name);
      return Error(errc::kParse, "unknown key \"" + key + "\" (known: " + list + ")");
    }
  }
  return OkStatus();
}

}  // namespace

// The fallback is looked up on each call, and setting an empty root returns to it. Changing the
// root does not empty the caches: names already loaded keep their old asset until Clear().
std::filesystem::path RenderAssets::root() { return root_.empty() ? Engine::options().assetsRoot : root_; }

Result<std::shared_ptr<Material>> RenderAssets::ParseMaterial(std::string_view text, const std::string& origin) {
  Result<nlohmann::json> parsed = ParseJsonText(text);
  if (!parsed) return Error(errc::kParse, origin + ": " + parsed.GetError().message);
  const nlohmann::json& json = parsed.Value();
  if (!json.is_object()) return Error(errc::kParse, origin + ": not a JSON object");
  if (Status keys = OnlyKnownKeys(json, {"color", "kind", "attenuation", "texture"}); !keys) {
    return Error(errc::kParse, origin + ": " + keys.GetError().message);
  }
  auto material = std::make_shared<Material>();
  // The stem is only a first name: "walls/brick.json" gives "brick", and LoadMaterial then
  // replaces it with the full "walls/brick".
  material->name = std::filesystem::path(origin).stem().string();
  if (auto it = json.find("color"); it != json.end()) {
    auto color = ParseColor(*it);
    if (!color) return Error(errc::kParse, origin + ": " + color.GetError().message);
    material->color = color.Value();
  }
  if (auto it = json.find("kind"); it != json.end()) {
    // A value that is neither text nor an integer leaves "" and -1, which match no kind and so
    // reach the error below.
    const std::string kind = it->is_string() ? it->get<std::string>() : "";
    const int number = it->is_number_integer() ? it->get<int>() : -1;
    if (kind == "Opaque" || number == 0) {
      material->kind = MaterialKind::Opaque;
    } else if (kind == "Transparent" || number == 1) {
      material->kind = MaterialKind::Transparent;
    } else if (kind == "VertexColor" || number == 2) {
      material->kind = MaterialKind::VertexColor;
    } else if (kind == "XRay" || number == 3) {
      material->kind = MaterialKind::XRay;
    } else if (kind == "TransparentVertexColor" || number == 4) {
      material->kind = MaterialKind::TransparentVertexColor;
    } else {
      return Error(errc::kParse, origin + ": kind is Opaque, Transparent, VertexColor, XRay or TransparentVertexColor");
    }
  }
  if (auto it = json.find("attenuation"); it != json.end()) {
    // Anything that is not a number becomes -1 and fails the same test as a negative value. The
    // negated comparison also catches NaN, for which mu >= 0 is false.
    const double mu = it->is_number() ? it->get<double>() : -1.0;
    if (!(mu >= 0.0) || !std::isfinite(mu)) {
      return Error(errc::kParse, origin + ": attenuation is a number of 1/cm, 0 or more");
    }
    material->attenuationPerCm = static_cast<float>(mu);
  }
  if (auto it = json.find("texture"); it != json.end()) {
    if (!it->is_string()) return Error(errc::kParse, origin + ": texture is the name of an image");
    // Going through the cache lets materials that name the same image share one texture. If the
    // image cannot be loaded, the whole material fails.
    auto texture = LoadTexture(it->get<std::string>());
    if (!texture) return Error(errc::kIo, origin + ": " + texture.GetError().message);
    material->mainTexture = texture.Value();
  }
  return material;
}

Result<std::shared_ptr<Mesh>> RenderAssets::ParseMesh(std::string_view text, const std::string& origin) {
  Result<nlohmann::json> parsed = ParseJsonText(text);
  if (!parsed) return Error(errc::kParse, origin + ": " + parsed.GetError().message);
  const nlohmann::json& json = parsed.Value();
  if (!json.is_object()) return Error(errc::kParse, origin + ": not a JSON object");
  if (Status keys = OnlyKnownKeys(json, {"vertices", "normals", "uv", "colors", "triangles", "subMeshes"}); !keys) {
    return Error(errc::kParse, origin + ": " + keys.GetError().message);
  }
  std::vector<Vector3> vertices, normals;
  std::vector<Vector2> uv;
  std::vector<Color> colorList;
  // Each step runs only while the status is still good, so the first error is the one reported.
  Status read = ReadRows(json, "vertices", 3, 3, vertices, Vector3(0.0f));
  if (read) read = ReadRows(json, "normals", 3, 3, normals, Vector3(0.0f));
  if (read) read = ReadRows(json, "uv", 2, 2, uv, Vector2(0.0f));
  if (read) read = ReadRows(json, "colors", 3, 4, colorList, colors::kWhite);
  if (!read) return Error(errc::kParse, origin + ": " + read.GetError().message);
  // An empty list counts as not given; otherwise each vertex needs its own entry.
  const auto sameLength = [&](std::size_t n) { return n == 0 || n == vertices.size(); };
  if (!sameLength(normals.size()) || !sameLength(uv.size()) || !sameLength(colorList.size())) {
    return Error(errc::kParse, origin + ": normals, uv and colors need one entry per vertex");
  }
  std::vector<std::vector<std::uint32_t>> subMeshes;
  // "triangles" wins when both keys are present and makes a single sub-mesh; "subMeshes" makes one
  // per inner list, in file order.
  if (auto it = json.find("triangles"); it != json.end()) {
    subMeshes.emplace_back();
    read = ReadIndices(*it, vertices.size(), subMeshes.back());
  } else if (auto sub = json.find("subMeshes"); sub != json.end() && sub->is_array()) {
    for (const auto& list : *sub) {
      subMeshes.emplace_back();
      read = ReadIndices(list, vertices.size(), subMeshes.back());
      if (!read) break;
    }
  }
  if (!read) return Error(errc::kParse, origin + ": " + read.GetError().message);
  auto mesh = std::make_shared<Mesh>();
  mesh->name = std::filesystem::path(origin).stem().string();
  mesh->SetVertices(std::move(vertices));
  mesh->SetUV(std::move(uv));
  mesh->SetColors(std::move(colorList));
  // The count is set before the triangles so that each index passed below names an existing
  // sub-mesh. A file without triangles still gets one, left empty.
  mesh->SetSubMeshCount(static_cast<int>(std::max<std::size_t>(subMeshes.size(), 1)));
  for (std::size_t i = 0; i < subMeshes.size(); ++i) mesh->SetTriangles(std::move(subMeshes[i]), static_cast<int>(i));
  // Normals come last because computing them needs the vertices and triangles in place.
  if (normals.empty()) {
    mesh->RecalculateNormals();
  } else {
    mesh->SetNormals(std::move(normals));
  }
  return mesh;
}

Result<Ref<Mesh>> RenderAssets::LoadMesh(const std::string& name) {
  // Built-in shapes win over files, so a meshes/Sphere.json is not read. They are not put in
  // meshes_, and Clear() does not touch them.
  if (Ref<Mesh> builtin = Primitives::MeshNamed(name); !builtin.IsNone()) return builtin;
  if (auto it = meshes_.find(name); it != meshes_.end()) return Ref<Mesh>(it->second);
  if (!IsPlainName(name)) return Error(errc::kInvalidArgument, "mesh name " + name + " leaves the meshes folder");
  const std::filesystem::path path = root() / "meshes" / (name + ".json");
  auto text = ReadAsset(path);
  if (!text) return Error(errc::kNotFound, "no built-in mesh " + name + " and no " + path.string());
  auto parsed = ParseMesh(text.Value(), path.string());
  if (!parsed) return parsed.GetError();
  parsed.Value()->name = name;
  meshes_[name] = parsed.Value();
  return Ref<Mesh>(parsed.Value());
}

Result<Ref<Material>> RenderAssets::LoadMaterial(const std::string& name) {
  if (auto it = materials_.find(name); it != materials_.end()) return Ref<Material>(it->second);
  if (!IsPlainName(name))
    return Error(errc::kInvalidArgument, "material name " + name + " leaves the materials folder");
  const std::filesystem::path path = root() / "materials" / (name + ".json");
  auto text = ReadAsset(path);
  if (!text) return Error(errc::kNotFound, "no material " + path.string());
  auto parsed = ParseMaterial(text.Value(), path.string());
  if (!parsed) return parsed.GetError();
  parsed.Value()->name = name;
  // Stored only once parsing has succeeded, so a broken file leaves no entry behind.
  materials_[name] = parsed.Value();
  return Ref<Material>(parsed.Value());
}

Result<Ref<Texture2D>> RenderAssets::LoadTexture(const std::string& name) {
  if (auto it = textures_.find(name); it != textures_.end()) return Ref<Texture2D>(it->second);
  if (!IsPlainName(name)) return Error(errc::kInvalidArgument, "image name " + name + " leaves the images folder");
  std::filesystem::path path = root() / "images" / name;
  std::error_code ec;
  // ".png" is added only when no such file exists and the name has no extension: "brick" becomes
  // "brick.png", but "brick.v2" stays as it is. The error code overload keeps a failed lookup from
  // throwing and treats it as a missing file.
  if (!std::filesystem::exists(path, ec) && !path.has_extension()) path += ".png";
  auto texture = Texture2D::Load(path);
  if (!texture) return texture.GetError();
  texture.Value()->name = name;
  textures_[name] = texture.Value();
  return Ref<Texture2D>(texture.Value());
}

// The next load of a name reads the file again and makes a new object, distinct from those handed
// out before. The root set by SetRoot stays.
void RenderAssets::Clear() {
  materials_.clear();
  textures_.clear();
  meshes_.clear();
}

}  // namespace quarvel
