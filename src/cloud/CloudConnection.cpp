#include "cloud/CloudConnection.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "cloud/CloudNames.h"
#include "platform/backend/App.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Permission.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "session/FirebaseAuthenticator.h"

namespace quarvel {

std::string CloudConnection::localFolderPath;

namespace {

constexpr const char* kViewerScene = "Test QR Scene";
constexpr const char* kStoragePermission = "android.permission.WRITE_EXTERNAL_STORAGE";

// The project's folder under the downloads folder, or nothing (logged) for a name that would
// leave it.
std::optional<std::string> ProjectFolder(const std::string& projectName) {
  std::optional<std::string> folder = cloud::ProjectFolder(Application::persistentDataPath(), projectName);
  if (!folder && cloud::IsValidLocalName(projectName)) {
    Log::Error("the project " + projectName + " would be stored outside the projects folder; nothing done");
  }
  return folder;
}

}  // namespace

// One press of "Download": the project's file names in map order, fetched one at a time. It
// holds the screen only as a Ref that tests as none once the screen is gone.
struct DownloadSequence : std::enable_shared_from_this<DownloadSequence> {
  Ref<CloudConnection> screen;
  std::string projectName;
  StorageReference projectRef;
  std::vector<std::string> fileNames;
  std::size_t next = 0;

  void Step() {
    while (next < fileNames.size()) {
      const std::string fileName = fileNames[next++];
      Log::Info("FILE: " + fileName);
      if (!cloud::IsValidLocalName(fileName)) continue;
      const StorageReference fileRef = projectRef.Child(fileName);
      Log::Info("Downloading " + fileRef.ToString());
      const std::optional<std::string> folder = ProjectFolder(projectName);
      if (!folder) break;  // a link planted since the press
      CloudConnection::localFolderPath = *folder;
      std::error_code ec;
      if (std::filesystem::is_directory(CloudConnection::localFolderPath, ec)) {
        Log::Info("Folder already exists!");
      } else if (std::filesystem::create_directories(CloudConnection::localFolderPath, ec) || !ec) {
        Log::Info("Folder created successfully!");
      } else {
        Log::Error("cannot create " + CloudConnection::localFolderPath + ": " + ec.message());
      }
      const std::string localFile = cloud::JoinLocalPath(CloudConnection::localFolderPath, fileName);
      if (cloud::FileExtension(fileName) != "obj") continue;
      auto self = shared_from_this();
      auto progress = [weak = std::weak_ptr<DownloadSequence>(self), fileName](std::uint64_t received,
                                                                               std::uint64_t total) {
        MainThreadDispatcher::Post([weak, fileName, received, total] {
          auto sequence = weak.lock();
          if (sequence && sequence->screen) sequence->screen->ShowProgress(fileName, received, total);
        });
      };
      (void)fileRef.GetFile(localFile, std::move(progress))
          .ContinueWithOnMainThread([self](const Task<std::uint64_t>& download) {
            if (download.IsFaulted() || download.IsCanceled()) {
              Log::Info("FALHOU");
              if (download.IsFaulted()) Log::Warning(download.GetError().message);
            } else {
              Log::Info("File downloaded.");
            }
            self->Step();
          });
      return;
    }
    if (screen) screen->SequenceEnded();
  }
};

void CloudConnection::Start() {
  Screen::SetOrientation(ScreenOrientation::Portrait);
  if (!Permission::HasUserAuthorizedPermission(kStoragePermission)) {
    Permission::RequestUserPermission(kStoragePermission);
  }
  if (progressBar) progressBar->SetActive(false);
  StartConnection();
}

void CloudConnection::StartConnection() {
  const Backend backend = Backend::Default();
  storage = backend.storage;
  const Ref<FirebaseAuthenticator>& session = FirebaseAuthenticator::instance;
  if (session.IsNone() || session->User.IsNone() || session->User->Email().empty()) {
    Log::Error("no signed-in account: the project list stays empty");
    return;
  }
  userEmail = session->User->Email();
  if (!storage || !backend.documents) {
    Log::Error("no backend for the project list");
    return;
  }
  storageRef = storage->Reference(userEmail + "/");
  // The e-mail is one path segment, whatever characters it holds.
  docRef = DocumentReference(backend.documents, ResourcePath({"user_projects", userEmail}));
  SetProjectList();
}

void CloudConnection::SetProjectList() {
  (void)docRef.Get().ContinueWithOnMainThread([self = Ref(this)](const Task<DocumentSnapshot>& read) {
    if (!self) return;
    if (read.IsCanceled()) {
      Log::Error("the project list read was cancelled");
      return;
    }
    if (read.IsFaulted()) {
      Log::Error("the project list cannot be read: " + read.GetError().message);
      return;
    }
    const DocumentSnapshot& snapshot = read.Result();
    if (!snapshot.Exists()) {
      Log::Error("no project list for " + self->userEmail);
      return;
    }
    for (const auto& [name, value] : snapshot.GetData()) {
      (void)value;
      self->InstanciateProjectPrefab(name);
    }
  });
}

void CloudConnection::InstanciateProjectPrefab(const std::string& name) {
  if (!projectPrefab || !contentList) {
    Log::Error("the project list has no entry template or no content");
    return;
  }
  Ref<SceneObject> entry = Instantiate(projectPrefab, contentList->transform());
  if (!entry) return;
  entry->SetActive(true);
  if (Ref<Text> label = entry->GetComponentInChildren<Text>(true)) label->text = name;
  if (Ref<Transform> download = entry->transform()->Find("Download")) {
    if (auto button = download->GetComponent<Button>()) {
      button->onClick.AddListener([self = Ref(this), name] {
        if (self) self->DownloadContent(name);
      });
    }
  }
  if (Ref<Transform> open = entry->transform()->Find("Main")) {
    if (auto button = open->GetComponent<Button>()) {
      button->onClick.AddListener([self = Ref(this), name] {
        if (self) self->LoadApplicationScene(name);
      });
    }
  }
}

void CloudConnection::LoadApplicationScene(const std::string& projectName) {
  const std::optional<std::string> folder = ProjectFolder(projectName);
  if (!folder) return;
  localFolderPath = *folder;
  Log::Info("Loading folder path: " + localFolderPath);
  SceneManager::LoadScene(kViewerScene);
}

void CloudConnection::DownloadContent(const std::string& projectName) {
  if (!ProjectFolder(projectName)) return;
  if (!docRef.IsValid()) {
    Log::Error("no project list to download " + projectName + " from");
    return;
  }
  ++runningSequences_;
  const StorageReference projectRef = storageRef.Child(projectName);
  (void)docRef.Get().ContinueWithOnMainThread(
      [self = Ref(this), projectName, projectRef](const Task<DocumentSnapshot>& read) {
        auto sequence = std::make_shared<DownloadSequence>();
        sequence->screen = self;
        sequence->projectName = projectName;
        sequence->projectRef = projectRef;
        if (read.IsFaulted() || read.IsCanceled()) {
          Log::Error("the project " + projectName +
                     " cannot be read: " + (read.IsFaulted() ? read.GetError().message : std::string("cancelled")));
          sequence->Step();
          return;
        }
        // The project name is one top-level field, dots and all.
        const FieldMap& fields = read.Result().GetData();
        const auto field = fields.find(projectName);
        if (field == fields.end() || !field->second.IsMap()) {
          Log::Error("the project " + projectName + (field == fields.end() ? " is missing" : " is not a map"));
          sequence->Step();
          return;
        }
        for (const auto& [key, value] : *field->second.AsMap()) {
          (void)key;
          sequence->fileNames.push_back(value.ToString());
        }
        sequence->Step();
      });
}

void CloudConnection::ShowProgress(const std::string& fileName, std::uint64_t received, std::uint64_t total) {
  if (!progressBar) return;
  progressBar->SetActive(true);
  const float fraction =
      total > 0 ? static_cast<float>(static_cast<double>(received) / static_cast<double>(total)) : 0.0f;
  if (auto slider = progressBar->GetComponent<Slider>()) slider->SetNormalizedValue(fraction);
  if (auto label = progressBar->GetComponentInChildren<Text>(true)) {
    label->text = (received >= total && total > 0 ? "Baixado " : "Baixando ") + fileName + ": " +
                  std::to_string(static_cast<int>(fraction * 100.0f)) + "%";
  }
}

void CloudConnection::SequenceEnded() {
  if (runningSequences_ > 0) --runningSequences_;
  // The bar stays a moment at its last state, so a quick download is still seen to end.
  if (runningSequences_ == 0 && progressBar) Invoke("HideProgress", 1.5f);
}

void CloudConnection::HideProgress() {
  if (runningSequences_ == 0 && progressBar) progressBar->SetActive(false);
}

namespace {

const bool kRegistered =
    reflect::Register<CloudConnection>("CloudConnection")
        .Base<Component>()
        .Field("contentList", &CloudConnection::contentList)
        .Field("projectPrefab", &CloudConnection::projectPrefab)
        .Field("progressBar", &CloudConnection::progressBar)
        .Method("DownloadContent", &CloudConnection::DownloadContent)
        .Method("LoadApplicationScene", &CloudConnection::LoadApplicationScene)
        .Method("HideProgress", &CloudConnection::HideProgress) &&
    (FrameSystems::RegisterReset("CloudConnection", [] { CloudConnection::localFolderPath.clear(); }), true);

}  // namespace

}  // namespace quarvel
