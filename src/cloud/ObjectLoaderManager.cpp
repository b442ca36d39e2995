/*
 * Runs a folder's imports as a chain: the listing makes the loaders, then ImportNext starts one
 * load, whose continuation calls ImportNext again until next_ reaches the end of imports_.
 * imported_ grows along the way and feeds the final summary. ImportedModelsToggle stands apart
 * from the chain: it finds models in the scene by their TargetModel and switches the renderer that
 * the loader turned off.
 */
#include "cloud/ObjectLoaderManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cloud/CloudConnection.h"
#include "cloud/ObjectLoader.h"
#include "cloud/ProjectState.h"
#include "platform/assets/ObjArray.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "viewer/TargetModel.h"

namespace quarvel {

// The bar is hidden and the summary cleared before the listing, which may itself set either one
// before it returns.
void ObjectLoaderManager::Start() {
  if (progressBar) progressBar->SetActive(false);
  ShowSummary("");
  GetFileFromDirectory();
}

void ObjectLoaderManager::ShowSummary(const std::string& text) {
  if (!summaryText) return;
  if (auto label = summaryText->GetComponentInChildren<Text>(true)) label->text = text;
}

void ObjectLoaderManager::GetFileFromDirectory() {
  const std::string folder = CloudConnection::localFolderPath;
  Log::Info("Folder path: " + folder);
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    Log::Error("no project folder to import models from");
    ShowSummary("Projeto não baixado: nada a importar");
    return;
  }
  std::vector<std::string> paths;
  // An error ends the loop but keeps the paths gathered so far, which are still imported. The file
  // type query has its own error code, so one entry that cannot be queried does not stop the
  // listing.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) paths.push_back(it->path().string());
  }
  if (ec) Log::Error("cannot list " + folder + ": " + ec.message());
  // A directory is listed in no fixed order. The sort compares characters, so "part10.obj" comes
  // before "part2.obj".
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    Log::Info(path);
    Ref<SceneObject> made = Instantiate(objectLoaderPrefab, transform());
    if (!made) {
      Log::Error("the loader template is missing");
      return;
    }
    made->name = path;
    made->SetActive(true);
    Ref<ObjectLoader> loader = made->GetComponent<ObjectLoader>();
    if (!loader) {
      Log::Error("the loader template carries no ObjectLoader");
      continue;
    }
    imports_.emplace_back(path, loader);
  }
  // Started only after the loop, so imports_.size() is already the final total for the bar and the
  // summary. An empty folder goes straight to "0 modelos importados".
  ImportNext();
}

void ObjectLoaderManager::ImportNext() {
  if (next_ >= imports_.size()) {
    if (progressBar) progressBar->SetActive(false);
    ShowSummary(cloud::ImportSummaryText(imported_, imports_.size() - imported_));
    ReleaseObjMemory();  // what the readings kept for one another
    return;
  }
  // Copies, not bindings: the continuation below captures the loader.
  const std::string path = imports_[next_].first;
  const auto loader = imports_[next_].second;
  if (progressBar) {
    progressBar->SetActive(true);
    // The bar shows the files already dealt with, the label the one at work: for the third of 4
    // files next_ is 2, giving 0.5 and "3 de 4".
    const float fraction = static_cast<float>(next_) / static_cast<float>(imports_.size());
    if (auto slider = progressBar->GetComponent<Slider>()) slider->SetNormalizedValue(fraction);
    if (auto label = progressBar->GetComponentInChildren<Text>(true)) {
      label->text =
          cloud::ImportProgressText(std::filesystem::path(path).filename().string(), next_ + 1, imports_.size());
    }
  }
  ++next_;
  if (!loader) {
    ImportNext();
    return;
  }
  (void)loader->LoadObj(path).ContinueWithOnMainThread([self = Ref(this), loader](const Task<void>&) {
    if (!self) return;
    // The task carries no outcome, so a model in the loader is the sign of success. Each loader is
    // given a single file, so the model cannot come from an earlier one.
    if (loader && loader->loadedObject) ++self->imported_;
    self->ImportNext();
  });
}

void ImportedModelsToggle::Start() {
  if (!toggle) return;
  if (auto control = toggle->GetComponent<Toggle>()) {
    control->onValueChanged.AddListener([](bool on) { ShowImportedModels(on); });
  }
}

void ImportedModelsToggle::ShowImportedModels(bool visible) {
  std::size_t models = 0;
  // Acts on the models present at the call; one placed later arrives with its first renderer off.
  // A model without a renderer is still counted.
  for (const Ref<TargetModel>& model : FindObjectsOfType<TargetModel>(true)) {
    if (auto renderer = model->gameObject()->GetComponentInChildren<MeshRenderer>(true)) renderer->SetEnabled(visible);
    ++models;
  }
  Log::Info("{} imported model{} {}", models, models == 1 ? "" : "s", visible ? "shown" : "hidden");
}

namespace {

const bool kRegistered = reflect::Register<ObjectLoaderManager>("ObjectLoaderManager")
                             .Base<Component>()
                             .Field("objectLoaderPrefab", &ObjectLoaderManager::objectLoaderPrefab)
                             .Field("progressBar", &ObjectLoaderManager::progressBar)
                             .Field("summaryText", &ObjectLoaderManager::summaryText) &&
                         reflect::Register<ImportedModelsToggle>("ImportedModelsToggle")
                             .Base<Component>()
                             .Field("toggle", &ImportedModelsToggle::toggle);

}  // namespace

}  // namespace quarvel
