// Scene and template files: any bytes either build a detached hierarchy or give one error naming
// the file; nothing is left behind either way. The app's own component types are registered, so
// their fields are read as in the app; "@templates/..." and "@images/..." read the real assets.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/reflect/Templates.h"

namespace {

quarvel::HeadlessRunner* runner = nullptr;
std::filesystem::path* scratch = nullptr;

void Start() {
  quarvel::EngineOptions options;
  options.assetsRoot = std::string(QUARVEL_SOURCE_DIR) + "/assets";
  // A data folder of this run's own, removed at exit.
  std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-fuzz-scene-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  scratch = new std::filesystem::path(pattern);
  options.dataPath = *scratch;
  runner = new quarvel::HeadlessRunner(options);
  quarvel::reflect::InstallSceneBuilder(options.assetsRoot);
  // The engine shuts down at exit, so the leak check at the end sees only what a build lost.
  std::atexit([] {
    delete runner;
    runner = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(*scratch, ec);
    delete scratch;
    scratch = nullptr;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (runner == nullptr) Start();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t liveBefore = quarvel::SceneObject::LiveObjects().size();
  // Text that starts with a space or a tab is read as a template file (exactly one root).
  const bool asTemplate = size > 0 && (data[0] == ' ' || data[0] == '\t');
  auto built = quarvel::reflect::BuildText(text, "scenes/Fuzz.json", asTemplate ? "Fuzz" : "");
  if (built) {
    quarvel::fuzz::Check(!asTemplate || built.Value().size() == 1, "a template builds one root");
    quarvel::reflect::DiscardDetached(built.Value());
  } else {
    quarvel::fuzz::Check(built.GetError().message.rfind("scenes/Fuzz.json", 0) == 0, "the error names the file");
  }
  quarvel::fuzz::Check(quarvel::SceneObject::LiveObjects().size() == liveBefore, "nothing goes live");
  return 0;
}
