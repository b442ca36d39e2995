/*
 * Turns an OBJ file into a placed model in two stages: a worker reads the file and builds meshes,
 * then a main-thread continuation creates the objects and has SetObjTransform place them. Both
 * stages share a cancel flag with the loader, made anew for each import. A further LoadObj or
 * OnDestroy raises that flag, and the continuation then leaves the loader untouched.
 */
#include "cloud/ObjectLoader.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/assets/ObjModel.h"
#include "platform/assets/ObjReader.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshRenderer.h"
#include "viewer/ModelParent.h"
#include "viewer/TargetModel.h"

namespace quarvel {

namespace {

using Imported = Result<std::vector<ObjSubMesh>>;

}  // namespace

Task<void> ObjectLoader::LoadObj(const std::string& filePath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filePath, ec)) {
    Log::Info("File doesn't exist.");
    return Task<void>::Done();
  }
  CancelImport();
  // The worker and the continuation each hold the flag through their own pointer, so it outlives
  // the loader.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  cancel_ = cancel;
  importing_ = filePath;
  auto work = RunOnWorker([filePath, cancel] {
    const auto stop = [cancel] { return cancel->load(std::memory_order_relaxed); };
    ObjReadOptions reading;
    reading.stop = stop;
    Result<ObjData> data = ReadObjFile(filePath, reading);
    if (!data.Ok()) return std::make_shared<Imported>(data.GetError());
    ObjMeshOptions building;
    building.stop = stop;
    // The pointer lets the continuation, which sees the task as const, still move the meshes out
    // instead of copying them.
    return std::make_shared<Imported>(BuildObjMeshes(data.Value(), building));
  });
  return work.ContinueWithOnMainThread(
      [self = Ref(this), filePath, cancel](const Task<std::shared_ptr<Imported>>& done) {
        // The flag is tested first because after a second LoadObj the loader is alive but cancel_
        // belongs to the newer import; going on would clear it.
        if (cancel->load() || !self) return;  // logged when it was cancelled
        self->cancel_ = nullptr;
        if (!done.IsCompletedSuccessfully()) {
          Log::Error(filePath + " cannot be imported: " + (done.IsFaulted() ? done.GetError().message : "cancelled"));
          return;
        }
        Imported& imported = *done.Result();
        if (!imported.Ok()) {
          Log::Error(filePath + " cannot be imported: " + imported.GetError().message);
          return;
        }
        if (self->loadedObject) Destroy(self->loadedObject);
        self->loadedObject = nullptr;
        const std::string name = std::filesystem::path(filePath).stem().string();
        self->loadedObject = CreateObjModel(std::move(imported).Value(), name, self->gameObject()->scene());
        if (!self->loadedObject) {
          Log::Error(filePath + " cannot be imported: not enough memory for the model");
          return;
        }
        self->SetObjTransform();
      });
}

void ObjectLoader::OnDestroy() { CancelImport(); }

void ObjectLoader::CancelImport() {
  // A null cancel_ means nothing is in flight. A finished import clears it too, so destroying the
  // loader later logs no cancellation.
  if (!cancel_) return;
  cancel_->store(true);
  cancel_ = nullptr;
  Log::Info(importing_ + ": import cancelled");
}

void ObjectLoader::SetObjTransform() {
  Ref<Transform> model = loadedObject->transform();
  if (Ref<ModelParent> parent = FindObjectOfType<ModelParent>()) {
    model->SetParent(parent->transform(), true);
  } else {
    Log::Error("no ModelParent in the loaded scenes: the model stays under its loader");
    model->SetParent(transform(), true);
  }
  model->SetPosition(Vector3(0.0f));
  model->SetLocalPosition(Vector3(0.0f));
  model->SetLocalScale(Vector3(0.001f));
  loadedObject->AddComponent<TargetModel>()->index = index;
  // Only the first renderer is changed; any others keep their material and stay as they were.
  // ImportedModelsToggle finds this one by the same lookup, so the two must stay alike.
  if (Ref<MeshRenderer> first = loadedObject->GetComponentInChildren<MeshRenderer>(true)) {
    first->SetSharedMaterial(ObjDefaultMaterial());
    first->SetEnabled(false);
  }
  Log::Info("Imported: " + loadedObject->name);
}

namespace {

const bool kRegistered =
    reflect::Register<ObjectLoader>("ObjectLoader").Base<Component>().Field("index", &ObjectLoader::index);

}  // namespace

}  // namespace quarvel
