// The project list screen ("CloudProjects"): one entry per project of the signed-in user's
// `user_projects` document, each with "Download" (fetches the project's .obj files into its
// local folder, one after the other) and "Main" (opens "Test QR Scene" on that folder). A
// download sequence outlives the screen: once the screen is gone it only logs and keeps
// `localFolderPath` up to date. While sequences run, a bar shows the file and its percentage.
// Each row shows its project's state ("Baixado", "Baixando 42%", "Falhou: …", "Não baixado"),
// read from the local folder, so it is the same on the next visit; "Abrir" on a project with
// nothing downloaded shows a notice that offers "Baixar" instead. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Documents.h"
#include "platform/backend/Storage.h"
#include "platform/engine/Component.h"

namespace quarvel {

class SceneObject;
class Text;

class CloudConnection : public Component {
 public:
  std::shared_ptr<FileStorage> storage;
  StorageReference storageRef;
  DocumentReference docRef;
  std::string userEmail;
  Ref<SceneObject> contentList;    // authored: entries are made under it
  Ref<SceneObject> projectPrefab;  // authored: a label and the buttons "Download" and "Main"
  Ref<SceneObject> progressBar;    // authored, may be none: a Slider with a Text among its children
  // Authored, may be none: shown by "Abrir" on a project with nothing downloaded; its first Text
  // says so, its children "Baixar" and "Cancelar" are buttons.
  Ref<SceneObject> notDownloadedNotice;
  // The project folder last opened with "Main" or downloaded; kept across scene loads.
  static std::string localFolderPath;
  // The projects that download sequences of this run are fetching, with the share the newest
  // one fetched so far; kept across scene loads so a later visit of the list shows it too.
  struct DownloadProgress {
    int sequences = 0;
    double fraction = 0.0;
  };
  static std::map<std::string, DownloadProgress> downloadsInProgress;
  // Counts the sequences that ended in this run: a list that saw fewer reads the states again.
  static int endedSequences;

  void Start() override;
  void Update() override;
  void StartConnection();
  void DownloadContent(const std::string& projectName);
  void LoadApplicationScene(const std::string& projectName);
  void HideProgress();
  void HideNotice();

 private:
  friend struct DownloadSequence;
  void SetProjectList();
  void InstanciateProjectPrefab(const std::string& name);
  void ShowProgress(const std::string& fileName, std::uint64_t received, std::uint64_t total);
  void SequenceEnded();
  void ShowNotDownloaded(const std::string& projectName);
  void ReadStates();

  struct Row {
    std::string project;
    std::vector<std::string> fileNames;
    Ref<Text> state;  // the entry's second Text, may be none
    std::string storedState;
    Ref<Text> name;
    int nameFontSize = 0;  // as authored; a long name or state takes a smaller one
    int stateFontSize = 0;
  };
  std::vector<Row> rows_;
  int statesReadAt_ = -1;
  std::string noticeProject_;
  int runningSequences_ = 0;
};

}  // namespace quarvel
