/*
 * Lists the signed-in account's projects from one document, downloads a project's obj files one
 * after another, and opens a project that has files on the device in the viewer scene. Start leads
 * through StartConnection to SetProjectList, whose asynchronous read builds the rows.
 * DownloadContent makes a DownloadSequence that runs on its own, calling its Step again after each
 * transfer, and tells the screen about it if the screen still exists. The two meet in static
 * state: sequences write the progress map and the counter of ended sequences, and Update polls
 * both to choose each row's text. Progress callbacks are posted to the main thread and task
 * continuations run there, so this state has no lock.
 */
#include "cloud/CloudConnection.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "cloud/CloudNames.h"
#include "cloud/ProjectState.h"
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
#include "platform/ui/FontMetrics.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "session/FirebaseAuthenticator.h"

namespace quarvel {

// Static, so the chosen folder outlives this screen when another scene is loaded. Both a download
// step and LoadApplicationScene assign it.
std::string CloudConnection::localFolderPath;
// Keyed by project name and shared by all screens, so a screen built while a download runs finds
// its fraction here. An entry exists from Begin until the last sequence for that project ends.
std::map<std::string, CloudConnection::DownloadProgress> CloudConnection::downloadsInProgress;
// A change counter, not a state: a screen compares it with its own statesReadAt_ to learn that
// stored states may have changed.
int CloudConnection::endedSequences = 0;

namespace {

constexpr const char* kViewerScene = "Test QR Scene";
constexpr const char* kStoragePermission = "android.permission.WRITE_EXTERNAL_STORAGE";

// The project's folder under the downloads folder, or nothing (logged) for a name that would
// leave it.
std::optional<std::string> ProjectFolder(const std::string& projectName) {
  // The result is empty for two reasons. An invalid name is turned away without a log line here; a
  // valid name that still gives no folder is logged as leading outside the projects folder.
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
  // Index of the file to handle next. Step advances it before looking at the file, so a skipped or
  // failed file is not tried again.
  std::size_t next = 0;
  // The divisor of the progress fraction. DownloadContent counts it with the same two tests that
  // Step uses to skip files, a valid local name and the extension "obj"; if the tests differed,
  // objDone would not end level with it.
  std::size_t objFiles = 0;
  std::size_t objDone = 0;
  std::string failure;  // the first failure's reason, kept as the project's state at the end

  // The first press creates the map entry through operator[]. A second press for the same project
  // while one runs raises the count to 2 and sets their shared fraction back to 0.
  void Begin() {
    ++CloudConnection::downloadsInProgress[projectName].sequences;
    CloudConnection::downloadsInProgress[projectName].fraction = 0.0;
  }

  // Turns the current file's fraction into the project's. With 4 obj files, 1 done and the next
  // half received, the result is (1 + 0.5) / 4 = 0.375. A missing entry, as after a reset, is
  // ignored, and objFiles == 0 returns before the division.
  void Progress(double fileFraction) {
    const auto entry = CloudConnection::downloadsInProgress.find(projectName);
    if (entry == CloudConnection::downloadsInProgress.end() || objFiles == 0) return;
    entry->second.fraction = (static_cast<double>(objDone) + fileFraction) / static_cast<double>(objFiles);
  }

  // The outcome is recorded before the counter moves, because the changed counter makes Update
  // read the stored states again; the other order could show the old state. The map entry goes
  // only with the project's last sequence, so a parallel download of the same project keeps its
  // progress text.
  void End() {
    cloud::RecordDownloadOutcome(Application::persistentDataPath(), projectName, failure);
    const auto entry = CloudConnection::downloadsInProgress.find(projectName);
    if (entry != CloudConnection::downloadsInProgress.end() && --entry->second.sequences <= 0) {
      CloudConnection::downloadsInProgress.erase(entry);
    }
    ++CloudConnection::endedSequences;
    if (screen) screen->SequenceEnded();
  }

  // Walks the list until one transfer is started, then returns; the transfer's continuation calls
  // Step again. Names that are not valid locally and files that are not obj are passed over within
  // the same call. When the list is used up, or is empty because the project's read failed,
  // control falls through to End, which thus runs once per sequence.
  void Step() {
    while (next < fileNames.size()) {
      const std::string fileName = fileNames[next++];
      Log::Info("FILE: " + fileName);
      if (!cloud::IsValidLocalName(fileName)) continue;
      const StorageReference fileRef = projectRef.Child(fileName);
      Log::Info("Downloading " + fileRef.ToString());
      // Worked out again for each file, as the folder may have changed on disk since the press. A
      // refusal breaks out of the loop, so the remaining files are not fetched and End records the
      // reason.
      const std::optional<std::string> folder = ProjectFolder(projectName);
      if (!folder) {  // a link planted since the press
        failure = "pasta do projeto recusada";
        break;
      }
      CloudConnection::localFolderPath = *folder;
      // create_directories returns false without setting ec when the directory is already there,
      // so `|| !ec` still counts that as success, for example when it appeared after the
      // is_directory test.
      std::error_code ec;
      if (std::filesystem::is_directory(CloudConnection::localFolderPath, ec)) {
        Log::Info("Folder already exists!");
      } else if (std::filesystem::create_directories(CloudConnection::localFolderPath, ec) || !ec) {
        Log::Info("Folder created successfully!");
      } else {
        Log::Error("cannot create " + CloudConnection::localFolderPath + ": " + ec.message());
        if (failure.empty()) failure = "pasta do projeto não criada";
      }
      const std::string localFile = cloud::JoinLocalPath(CloudConnection::localFolderPath, fileName);
      if (cloud::FileExtension(fileName) != "obj") continue;
      // The continuation holds this strong reference and keeps the sequence alive while its
      // transfer runs; nothing else has to own it.
      auto self = shared_from_this();
      // Holds the sequence weakly, so a progress callback or a queued post does not prolong its
      // life; a post that arrives too late finds nothing to lock and does nothing. The work is
      // posted because it touches the shared map and the screen's controls. An unknown total (0)
      // counts as fraction 0.
      auto progress = [weak = std::weak_ptr<DownloadSequence>(self), fileName](std::uint64_t received,
                                                                               std::uint64_t total) {
        MainThreadDispatcher::Post([weak, fileName, received, total] {
          auto sequence = weak.lock();
          if (!sequence) return;
          sequence->Progress(total > 0 ? static_cast<double>(received) / static_cast<double>(total) : 0.0);
          if (sequence->screen) sequence->screen->ShowProgress(fileName, received, total);
        });
      };
      (void)fileRef.GetFile(localFile, std::move(progress))
          .ContinueWithOnMainThread([self, fileName](const Task<std::uint64_t>& download) {
            if (download.IsFaulted() || download.IsCanceled()) {
              Log::Info("FALHOU");
              if (download.IsFaulted()) Log::Warning(download.GetError().message);
              // Only the first reason is kept here; later files are still tried after a failure.
              if (self->failure.empty()) {
                self->failure = cloud::DownloadFailureReason(
                    download.IsFaulted() ? download.GetError()
                                         : Error(static_cast<int>(StorageError::Cancelled), "cancelled"),
                    fileName);
              }
            } else {
              Log::Info("File downloaded.");
            }
            // A failed file counts as done too, so the project's fraction keeps moving.
            // Progress(0.0) then shows whole files only: 2 of 4 done gives 0.5 before the next
            // transfer begins.
            ++self->objDone;
            self->Progress(0.0);
            self->Step();
          });
      return;
    }
    End();
  }
};

// The storage permission is requested but its answer is not awaited; the connection starts either
// way. The bar and the notice are hidden first, and a missing button in the notice is simply left
// unwired.
void CloudConnection::Start() {
  Screen::SetOrientation(ScreenOrientation::Portrait);
  if (!Permission::HasUserAuthorizedPermission(kStoragePermission)) {
    Permission::RequestUserPermission(kStoragePermission);
  }
  if (progressBar) progressBar->SetActive(false);
  if (notDownloadedNotice) {
    notDownloadedNotice->SetActive(false);
    if (Ref<Transform> download = notDownloadedNotice->transform()->Find("Baixar")) {
      if (auto button = download->GetComponent<Button>()) {
        button->onClick.AddListener([self = Ref(this)] {
          if (!self) return;
          // Copied first, because HideNotice clears noticeProject_ and the download would
          // otherwise start with an empty name.
          const std::string project = self->noticeProject_;
          self->HideNotice();
          self->DownloadContent(project);
        });
      }
    }
    if (Ref<Transform> cancel = notDownloadedNotice->transform()->Find("Cancelar")) {
      if (auto button = cancel->GetComponent<Button>()) {
        button->onClick.AddListener([self = Ref(this)] {
          if (self) self->HideNotice();
        });
      }
    }
  }
  StartConnection();
}

namespace {

// Shows `full` in `label` within its rectangle: at the authored font size where it fits, else a
// smaller one (down to 60 %), else shortened in the middle around "…" at that size.
void FitLabel(Text& label, const std::string& full, int authoredSize) {
  RectTransform* box = label.rectTransform();
  const Rect room = box != nullptr ? box->rect() : Rect{};
  if (authoredSize <= 0 || room.width <= 0.0f || room.height <= 0.0f) {
    // Not laid out (or nothing to measure against): the whole text.
    if (label.text != full) label.text = full;
    return;
  }
  // 60 % of the authored size in integer arithmetic, rounded up: 20 gives 64 / 5 = 12, and 24
  // gives 76 / 5 = 15 (14.4 rounded up).
  const int smallest = (authoredSize * 3 + 4) / 5;
  const int size = FittingFontSize(full, authoredSize, smallest, room.width, room.height);
  std::string shown = full;
  if (!TextFits(full, static_cast<float>(size), room.width, room.height)) {
    shown = EllipsizeMiddle(full, room.width, static_cast<float>(size));
  }
  // Update comes through here for each row on every call, so the size and the text are assigned
  // only when they differ.
  if (label.fontSize != size) label.fontSize = size;
  if (label.text != shown) label.text = shown;
}

}  // namespace

void CloudConnection::Update() {
  // Tests for a difference, not for "less than", since a reset sets the counter back to 0.
  // Sequences started by an earlier screen count as well.
  if (statesReadAt_ != endedSequences) ReadStates();
  for (Row& row : rows_) {
    if (row.name) FitLabel(*row.name, row.project, row.nameFontSize);
    if (!row.state) continue;
    const auto running = downloadsInProgress.find(row.project);
    // A running download's fraction takes precedence over the stored state, which is shown again
    // once the map entry is erased.
    const std::string shown =
        running != downloadsInProgress.end() ? cloud::DownloadingState(running->second.fraction) : row.storedState;
    FitLabel(*row.state, shown, row.stateFontSize);
  }
}

// Takes over the counter and refreshes all rows at once, so several sequences ending between two
// updates cost one read. SetProjectList also calls it directly, because new rows start with an
// empty storedState while the counter may not have moved.
void CloudConnection::ReadStates() {
  statesReadAt_ = endedSequences;
  for (Row& row : rows_) {
    row.storedState = cloud::StoredProjectState(Application::persistentDataPath(), row.project, row.fileNames);
  }
}

// Each early return leaves docRef unassigned. DownloadContent tests for that and refuses, so a
// screen without an account or backend shows an empty list and starts no downloads.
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
    // The screen may be gone by the time the read completes; the Ref then tests as none and the
    // result is dropped.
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
      self->InstanciateProjectPrefab(name);
      std::vector<std::string> fileNames;
      // A field that is not a map still gets its row, with no file names.
      if (value.IsMap()) {
        for (const auto& [key, file] : *value.AsMap()) {
          (void)key;
          fileNames.push_back(file.ToString());
        }
      }
      // InstanciateProjectPrefab can return without adding a row. The name check then keeps these
      // files from being attached to the previous project's row.
      if (!self->rows_.empty() && self->rows_.back().project == name)
        self->rows_.back().fileNames = std::move(fileNames);
    }
    self->ReadStates();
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
  const std::vector<Ref<Text>> labels = entry->GetComponentsInChildren<Text>(true);
  if (!labels.empty()) labels[0]->text = name;
  Row row;
  row.project = name;
  if (!labels.empty()) {
    row.name = labels[0];
    // The authored size is kept because FitLabel overwrites the label's fontSize. Measuring from
    // the current size instead would let a label shrink but never grow back.
    row.nameFontSize = labels[0]->fontSize;
  }
  // The state label is the entry's own second Text, not one inside its buttons.
  if (labels.size() > 1 && labels[1]->transform()->parent() == entry->transform()) {
    row.state = labels[1];
    row.stateFontSize = labels[1]->fontSize;
  }
  rows_.push_back(std::move(row));
  if (Ref<Transform> download = entry->transform()->Find("Download")) {
    if (auto button = download->GetComponent<Button>()) {
      // Captures the name by value, as the listener outlives this call and the caller's loop
      // variable.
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
  // An empty viewer says nothing: a project with no file here yet is offered for download.
  if (!cloud::HoldsAnyFile(*folder)) {
    Log::Info("the project " + projectName + " has not been downloaded; not opened");
    ShowNotDownloaded(projectName);
    return;
  }
  // Set before the load and not left to the download, since a later download step may have pointed
  // it at another project's folder.
  localFolderPath = *folder;
  Log::Info("Loading folder path: " + localFolderPath);
  SceneManager::LoadScene(kViewerScene);
}

void CloudConnection::ShowNotDownloaded(const std::string& projectName) {
  if (!notDownloadedNotice) return;
  // Remembered for the "Baixar" listener wired in Start, which has no project of its own.
  noticeProject_ = projectName;
  if (auto label = notDownloadedNotice->GetComponentInChildren<Text>(true)) {
    label->text = "O projeto " + projectName + " ainda não foi baixado.";
  }
  notDownloadedNotice->SetActive(true);
}

void CloudConnection::HideNotice() {
  noticeProject_.clear();
  if (notDownloadedNotice) notDownloadedNotice->SetActive(false);
}

// The refusals come before the count is raised and Begin is called. From there on the sequence
// must reach End, which undoes both; a return placed after Begin without a Step would leave the
// row showing a download and the bar's count too high.
void CloudConnection::DownloadContent(const std::string& projectName) {
  if (!ProjectFolder(projectName)) return;
  if (!docRef.IsValid()) {
    Log::Error("no project list to download " + projectName + " from");
    return;
  }
  ++runningSequences_;
  const StorageReference projectRef = storageRef.Child(projectName);
  auto sequence = std::make_shared<DownloadSequence>();
  sequence->screen = Ref(this);
  sequence->projectName = projectName;
  sequence->projectRef = projectRef;
  // Called before the document is read, so the row shows a download from the press on and not just
  // from the first transfer.
  sequence->Begin();
  (void)docRef.Get().ContinueWithOnMainThread([sequence, projectName](const Task<DocumentSnapshot>& read) {
    if (read.IsFaulted() || read.IsCanceled()) {
      Log::Error("the project " + projectName +
                 " cannot be read: " + (read.IsFaulted() ? read.GetError().message : std::string("cancelled")));
      // With no file names added, Step goes straight to End, which records this reason and
      // releases the counts.
      sequence->failure = "lista de projetos indisponível";
      sequence->Step();
      return;
    }
    // The project name is one top-level field, dots and all.
    const FieldMap& fields = read.Result().GetData();
    const auto field = fields.find(projectName);
    if (field == fields.end() || !field->second.IsMap()) {
      Log::Error("the project " + projectName + (field == fields.end() ? " is missing" : " is not a map"));
      sequence->failure = "projeto não encontrado";
      sequence->Step();
      return;
    }
    for (const auto& [key, value] : *field->second.AsMap()) {
      (void)key;
      sequence->fileNames.push_back(value.ToString());
      const std::string& name = sequence->fileNames.back();
      // The whole list is counted before the first Step, so the divisor is fixed. For a.obj, b.png
      // and c.obj it is 2, and the fraction stands at 0.5 once a.obj is done.
      if (cloud::IsValidLocalName(name) && cloud::FileExtension(name) == "obj") ++sequence->objFiles;
    }
    sequence->Step();
  });
}

// Shows the current file's progress, unlike the row's text, which covers the project. 512 of 2048
// bytes gives 0.25 and "Baixando a.obj: 25%". The percentage is cut off, not rounded, and an
// unknown total (0) stays at 0 %.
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

// runningSequences_ counts this screen's own downloads, so the bar is left alone while another of
// them runs. The hiding method is passed by name, the same string under which it is registered
// below.
void CloudConnection::SequenceEnded() {
  if (runningSequences_ > 0) --runningSequences_;
  // The bar stays a moment at its last state, so a quick download is still seen to end.
  if (runningSequences_ == 0 && progressBar) Invoke("HideProgress", 1.5f);
}

void CloudConnection::HideProgress() {
  // Tested again because a new download may have begun during the 1.5 seconds; the bar then stays
  // for it.
  if (runningSequences_ == 0 && progressBar) progressBar->SetActive(false);
}

namespace {

// The initializer does the registering when the program starts. RegisterReset's result is dropped
// by the comma operator, so the right-hand side is true whatever it returns.
const bool kRegistered = reflect::Register<CloudConnection>("CloudConnection")
                             .Base<Component>()
                             .Field("contentList", &CloudConnection::contentList)
                             .Field("projectPrefab", &CloudConnection::projectPrefab)
                             .Field("progressBar", &CloudConnection::progressBar)
                             .Field("notDownloadedNotice", &CloudConnection::notDownloadedNotice)
                             .Method("DownloadContent", &CloudConnection::DownloadContent)
                             .Method("LoadApplicationScene", &CloudConnection::LoadApplicationScene)
                             .Method("HideProgress", &CloudConnection::HideProgress)
                             .Method("HideNotice", &CloudConnection::HideNotice) &&
                         (FrameSystems::RegisterReset("CloudConnection",
                                                      [] {
                                                        // The reset empties state that would otherwise carry
                                                        // over from one run to the next in the same process.
                                                        // A sequence still under way afterwards finds no map
                                                        // entry, which Progress and End both allow for.
                                                        CloudConnection::localFolderPath.clear();
                                                        CloudConnection::downloadsInProgress.clear();
                                                        CloudConnection::endedSequences = 0;
                                                      }),
                          true);

}  // namespace

}  // namespace quarvel
