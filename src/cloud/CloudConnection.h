// The project list screen ("CloudProjects"): one entry per project of the signed-in user's
// `user_projects` document, each with "Download" (fetches the project's .obj files into its
// local folder, one after the other) and "Main" (opens "Test QR Scene" on that folder). A
// download sequence outlives the screen: once the screen is gone it only logs and keeps
// `localFolderPath` up to date. While sequences run, a bar shows the file and its percentage;
// failures go to the log only. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend/Documents.h"
#include "platform/backend/Storage.h"
#include "platform/engine/Component.h"

namespace quarvel {

class SceneObject;

class CloudConnection : public Component {
 public:
  std::shared_ptr<FileStorage> storage;
  StorageReference storageRef;
  DocumentReference docRef;
  std::string userEmail;
  Ref<SceneObject> contentList;    // authored: entries are made under it
  Ref<SceneObject> projectPrefab;  // authored: a label and the buttons "Download" and "Main"
  Ref<SceneObject> progressBar;    // authored, may be none: a Slider with a Text among its children
  // The project folder last opened with "Main" or downloaded; kept across scene loads.
  static std::string localFolderPath;

  void Start() override;
  void StartConnection();
  void DownloadContent(const std::string& projectName);
  void LoadApplicationScene(const std::string& projectName);
  void HideProgress();

 private:
  friend struct DownloadSequence;
  void SetProjectList();
  void InstanciateProjectPrefab(const std::string& name);
  void ShowProgress(const std::string& fileName, std::uint64_t received, std::uint64_t total);
  void SequenceEnded();

  int runningSequences_ = 0;
};

}  // namespace quarvel
