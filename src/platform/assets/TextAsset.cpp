/*
 * Loads text files by name and keeps them in one static map, so repeated loads of a name share one
 * object. Load looks in the map first, then checks the name, picks the root and reads the file.
 * Failures are not stored, so a missing file is tried again on the next call. A static initialiser
 * hooks Load and Clear into the asset resolver and the frame reset.
 */
#include "platform/assets/TextAsset.h"

#include <fstream>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/reflect/Register.h"

namespace quarvel {

std::map<std::string, std::shared_ptr<TextAsset>, std::less<>> TextAssets::loaded_;
std::filesystem::path TextAssets::root_;

Result<Ref<TextAsset>> TextAssets::Load(const std::string& name) {
  if (auto it = loaded_.find(name); it != loaded_.end()) return Ref<TextAsset>(it->second);
  // A name is a file below texts/, never a way out of it.
  const std::filesystem::path relative = std::filesystem::path(name).lexically_normal();
  // The empty test must come first, because begin() of an empty path may not be dereferenced.
  // Normalising has already folded inner steps: "a/../../b" arrives here as "../b" and is refused.
  if (name.empty() || relative.is_absolute() || relative.begin()->string() == "..") {
    return Error(errc::kInvalidArgument, "text asset \"" + name + "\": not a name below texts/");
  }
  const std::filesystem::path root = root_.empty() ? Engine::options().assetsRoot : root_;
  const std::filesystem::path path = root / "texts" / relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(errc::kNotFound, "text asset \"" + name + "\": cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  auto asset = std::make_shared<TextAsset>(name, content.str());
  loaded_.emplace(name, asset);
  return Ref<TextAsset>(asset);
}

void TextAssets::Clear() { loaded_.clear(); }

namespace {

const bool kRegistered =
    reflect::RegisterAssetResolver<TextAsset>(
        "texts", [](const std::string& name) -> Result<Ref<TextAsset>> { return TextAssets::Load(name); }) &&
    (FrameSystems::RegisterReset("TextAssets", [] { TextAssets::Clear(); }), true);

}  // namespace

}  // namespace quarvel
