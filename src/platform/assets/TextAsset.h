// Text assets: files under the assets folder's texts/ that scenes name as "@texts/NAME" (the
// file assets/texts/NAME, read whole as bytes). Each is read once and shared for the run;
// Clear() forgets them. Main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"

namespace quarvel {

class TextAsset : public Object {
 public:
  TextAsset() = default;
  TextAsset(std::string assetName, std::string content) : name(std::move(assetName)), text(std::move(content)) {}
  std::string name;
  std::string text;  // the file's bytes as they are (no encoding is decoded, no line ending changed)
};

class TextAssets {
 public:
  // The asset, or an error naming the file when it is missing or unreadable.
  [[nodiscard]] static Result<Ref<TextAsset>> Load(const std::string& name);
  static void Clear();
  // Where texts are read: `root`/texts/; the engine's assets root unless set.
  static void SetRoot(std::filesystem::path root) { root_ = std::move(root); }

 private:
  static std::map<std::string, std::shared_ptr<TextAsset>, std::less<>> loaded_;
  static std::filesystem::path root_;
};

}  // namespace quarvel
