// The importer of "Test QR Scene": lists the files of the current project's folder
// (CloudConnection::localFolderPath), makes one loader per file from its template, named by the
// file's full path, and imports the files one at a time in name order, showing the file and how
// far the import is on its bar, and at the end a summary line (models imported, files skipped)
// that stays. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"

namespace quarvel {

class ObjectLoader;
class SceneObject;

class ObjectLoaderManager : public Component {
 public:
  Ref<SceneObject> objectLoaderPrefab;  // authored: carries an ObjectLoader
  Ref<SceneObject> progressBar;         // authored, may be none: a Slider with a Text among its children
  Ref<SceneObject> summaryText;         // authored, may be none: its Text shows the summary

  void Start() override;

 private:
  void GetFileFromDirectory();
  void ImportNext();
  void ShowSummary(const std::string& text);

  std::vector<std::pair<std::string, Ref<ObjectLoader>>> imports_;
  std::size_t next_ = 0;
  std::size_t imported_ = 0;
};

// Shows or hides the first renderer of every imported model (the one the import switches off)
// as its toggle changes. Main thread only.
class ImportedModelsToggle : public Component {
 public:
  Ref<SceneObject> toggle;  // authored: carries a Toggle

  void Start() override;
  static void ShowImportedModels(bool visible);
};

}  // namespace quarvel
