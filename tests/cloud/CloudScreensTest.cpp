// The project list and its downloads, and the import of "Test QR Scene", on a headless engine
// with the local backend: scenes built in code the way the authored ones are.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/CloudConnection.h"
#include "cloud/ObjectLoader.h"
#include "cloud/ObjectLoaderManager.h"
#include "platform/backend/App.h"
#include "platform/backend/Documents.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/Log.h"
#include "platform/core/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "session/FirebaseAuthenticator.h"
#include "support/TempFolder.h"
#include "viewer/ModelParent.h"
#include "viewer/TargetModel.h"

namespace quarvel {
namespace {

// Drives the project list, its downloads and the model import from end to end, judging them by log
// lines, files on disk and the objects left in the scene. The fixture puts the backend and the
// app's data in one temporary folder, signs in an account and registers three scenes whose
// builders store their objects in fixture members. A test first fills the backend, then loads a
// scene, presses buttons and pumps frames until a condition holds. Downloads and imports meet in a
// static folder path, which some tests set directly to reach the viewer without the list.
constexpr const char* kEmail = "ana@vitta.example";

// The data folder sits beside the backend's folder, not around it, so listings of the data folder
// show only what the app or the test wrote there.
EngineOptions Options(const std::filesystem::path& folder) {
  EngineOptions options;
  options.dataPath = folder / "data";
  options.version = "1.0.0";
  return options;
}

// OBJ text for one four-cornered face: a length of 100 gives x from -50 to 50 and a height of 10.
// The minus sign is put in as text, so the length must not be negative. Whatever is passed as
// groups follows the face, and its first new vertex is number 5.
std::string Box(float length, const std::string& groups = "") {
  const std::string h = std::to_string(length / 2);
  return "v -" + h + " 0 0\nv " + h + " 0 0\nv " + h + " 10 0\nv -" + h + " 10 0\nf 1 2 3 4\n" + groups;
}

class CloudScreens : public ::testing::Test {
 protected:
  CloudScreens() : folder_(testing::NewTempFolder("quarvel-cloud")), runner(Options(folder_)) {
    LocalBackendOptions options = LocalBackendOptions::InDataFolder(folder_ / "backend");
    local = LocalBackend::Create(options);
    // Set before any scene is loaded, so the screens find this backend, the same one the helpers
    // below write to.
    Backend::SetDefault(local->Services());
    auto session = std::make_shared<FirebaseAuthenticator>();
    session->User = MakeRef<Account>("uid-ana", kEmail, "Ana", false);
    FirebaseAuthenticator::instance = Ref<FirebaseAuthenticator>(session);
    // The builder overwrites the fixture's references, so after a load they mean the objects of
    // the newest list, not those of an earlier visit.
    runner.AddScene("CloudProjects", [this](Scene&) {
      Ref<SceneObject> screen = SceneObject::Create("Cloud");
      content = SceneObject::Create("Content");
      entryTemplate = SceneObject::CreateDetached("Entry");
      auto child = [&](const std::string& name) {
        Ref<SceneObject> made = SceneObject::CreateDetached(name);
        made->transform()->SetParent(entryTemplate->transform(), false);
        return made;
      };
      // Label is made before State because Labels() takes the first text it finds under a row; the
      // other parts are looked up by these exact names.
      child("Label")->AddComponent<Text>();
      child("State")->AddComponent<Text>();
      child("Download")->AddComponent<Button>();
      child("Main")->AddComponent<Button>();
      notice = SceneObject::Create("NotDownloaded");
      for (const char* name : {"Message", "Baixar", "Cancelar"}) {
        Ref<SceneObject> part = SceneObject::Create(name);
        part->transform()->SetParent(notice->transform(), false);
        // Wrapped in a string so that the characters are compared, not two pointers.
        if (name == std::string("Message")) {
          part->AddComponent<Text>();
        } else {
          part->AddComponent<Button>();
        }
      }
      connection = screen->AddComponent<CloudConnection>();
      connection->contentList = content;
      connection->projectPrefab = entryTemplate;
      connection->notDownloadedNotice = notice;
    });
    runner.AddScene("Test QR Scene", [this](Scene&) {
      // The flag is read when the scene is built, so a test has to change it before loading the
      // scene.
      if (withModelParent) parent = SceneObject::Create("ModelGroup");
      if (withModelParent) parent->AddComponent<ModelParent>();
      loaderTemplate = SceneObject::CreateDetached("Loader");
      // A recognisable number: the import test expects to find 5 on each placed model, which shows
      // that it travelled from this template.
      loaderTemplate->AddComponent<ObjectLoader>()->index = 5;
      manager = SceneObject::Create("Importer");
      manager->AddComponent<ObjectLoaderManager>()->objectLoaderPrefab = loaderTemplate;
      summary = SceneObject::Create("Summary");
      summary->AddComponent<Text>();
      manager->GetComponent<ObjectLoaderManager>()->summaryText = summary;
    });
    // A scene with nothing of the cloud screens in it, used as the place to go when a test leaves
    // one of them.
    runner.AddScene("Elsewhere", [](Scene&) { (void)SceneObject::Create("Nothing"); });
  }

  ~CloudScreens() override {
    // Work still running is let finish first, then the engine and its scenes go, and only then the
    // backend they were using. The folder is deleted at the very end.
    runner.SettleWorkers();
    Engine::Shutdown();
    Backend::ResetDefault();
    (void)local->Flush().WaitFor(std::chrono::seconds(5));
    local.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void PutProjects(const FieldMap& fields) {
    DocumentReference document(local->Services().documents, ResourcePath({"user_projects", kEmail}));
    // A failed ASSERT in a helper marks the test as failed but returns only from the helper; the
    // test body carries on.
    ASSERT_TRUE(document.Set(fields).WaitFor(std::chrono::seconds(5)));
  }
  void PutFile(const std::string& path, const std::string& bytes) {
    // Paths are relative to the account: Cranio/a.obj is stored under the email as its top folder,
    // the layout that downloads read from.
    auto put = local->Services().storage->Reference(std::string(kEmail) + "/" + path).PutBytes(bytes);
    put.Wait();
    ASSERT_TRUE(put.IsCompletedSuccessfully());
  }
  // Pumps the backend, the workers and one frame, in that order, until the condition holds. It is
  // checked before each round, so a condition already true runs no frame at all. After 600 frames
  // it is checked a last time and the answer returned, so a caller has to assert it or a timeout
  // goes unnoticed.
  bool Until(const std::function<bool()>& condition) {
    for (int frame = 0; frame < 600; ++frame) {
      if (condition()) return true;
      (void)local->Flush().WaitFor(std::chrono::seconds(5));
      runner.SettleWorkers();
      runner.Step();
    }
    return condition();
  }
  void OpenList() {
    runner.LoadScene("CloudProjects");
    // Waits for at least one row, so this suits only lists that are expected to have some; an
    // empty one would run through all the frames and fail.
    ASSERT_TRUE(Until([&] { return content && content->transform()->childCount() > 0; }));
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (int i = 0; i < content->transform()->childCount(); ++i) {
      labels.push_back(content->transform()->GetChild(i)->GetComponentInChildren<Text>(true)->text);
    }
    return labels;
  }
  void Press(int entry, const std::string& button) {
    // Rows are addressed by their place on the screen, which follows the names in order, not the
    // order in which a test wrote the projects.
    content->transform()->GetChild(entry)->Find(button)->GetComponent<Button>()->Press();
  }
  std::vector<std::string> States() const {
    std::vector<std::string> states;
    for (int i = 0; i < content->transform()->childCount(); ++i) {
      states.push_back(content->transform()->GetChild(i)->Find("State")->GetComponent<Text>()->text);
    }
    return states;
  }
  std::filesystem::path Project(const std::string& name) const {
    return Application::persistentDataPath() + "/projects/" + name;
  }
  // Names of everything directly in the folder, subfolders included. A folder that does not exist
  // gives the same empty list as an empty one, so tests that care about the difference ask for
  // existence separately. Sorted, because directory iteration promises no order.
  static std::vector<std::string> Files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts the import of one model with every worker of the shared pool held, so that it waits
  // in the queue; runs `exit` and a frame; then lets the workers go and runs the frames after.
  void ExitDuringAnImport(const std::function<void()>& exit) {
    const std::filesystem::path project = Project("Cranio");
    std::filesystem::create_directories(project);
    std::ofstream(project / "a.obj") << Box(100);
    CloudConnection::localFolderPath = project.string();
    {
      // Lives only to the end of this block; leaving it frees the workers, and that has to come
      // after the exit and its frame. An ASSERT that fails inside frees them as well.
      HeldWorkers held;
      // Frames without the runner, which would wait for the held workers.
      SceneManager::LoadScene("Test QR Scene");
      Engine::Step(HeadlessRunner::kFrameSeconds);
      // The path in the log shows that the import was really begun; without this check the exit
      // could come before there was anything to cancel.
      ASSERT_TRUE(log.Contains((project / "a.obj").string()));
      exit();
      Engine::Step(HeadlessRunner::kFrameSeconds);
    }
    runner.Step(3);
    // Both are needed: the cancellation was reported, and the model was not imported all the same
    // once the workers were free.
    EXPECT_TRUE(log.Contains((project / "a.obj").string() + ": import cancelled"));
    EXPECT_FALSE(log.Contains("Imported: a"));
  }

  // Every thread of the shared worker pool waits in a job of this until it goes.
  class HeldWorkers {
   public:
    HeldWorkers() {
      // One job per thread: a job that has started blocks its thread, so this many jobs can only
      // all be held when no thread is left over.
      const std::size_t threads = WorkerPool::Shared().ThreadCount();
      for (std::size_t i = 0; i < threads; ++i) {
        WorkerPool::Shared().Submit([this] {
          std::unique_lock lock(mutex_);
          ++held_;
          changed_.notify_all();
          // Waiting gives up the mutex, which lets the next job come in and count itself.
          changed_.wait(lock, [this] { return released_; });
        });
      }
      std::unique_lock lock(mutex_);
      // Returns only when the last thread is caught. Before that, an import could still slip onto
      // a free worker and finish.
      changed_.wait(lock, [&] { return held_ == threads; });
    }
    // The queued jobs keep a pointer to this object, so it must stay the one and only copy.
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    ~HeldWorkers() {
      {
        // The flag changes under the mutex, so a job cannot check it, miss the change and then
        // sleep through the notification. The inner block gives the lock back before the jobs are
        // woken.
        std::lock_guard lock(mutex_);
        released_ = true;
      }
      changed_.notify_all();
      // The jobs still use the mutex and the condition variable on their way out, so the members
      // must not be destroyed until the pool is idle.
      WorkerPool::Shared().WaitIdle();
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t held_ = 0;
    bool released_ = false;
  };

  // Declared before the runner because members are initialised in this order and the runner's
  // options are built from this path.
  std::filesystem::path folder_;
  HeadlessRunner runner;
  std::shared_ptr<LocalBackend> local;
  // Counts run over the whole test, so a number expected in a later step includes the lines of the
  // steps before it.
  LogCapture log;
  Ref<SceneObject> content, entryTemplate, notice, parent, loaderTemplate, manager, summary;
  Ref<CloudConnection> connection;
  bool withModelParent = true;
};

TEST_F(CloudScreens, ListsTheProjectsAndDownloadsOnlyTheirObjFilesOneAfterTheOther) {
  // Of these eight entries only two are fetched: cranio.obj and faltando.obj. The extension must
  // be exactly obj, which leaves out left.obj, OBJ and the empty one; ../fora.obj is no valid
  // name. No file is stored for faltando.obj, so that fetch fails.
  PutProjects({{"Cranio", Value(FieldMap{{"a", Value("cranio.obj")},
                                         {"b", Value("cranio.mtl")},
                                         {"c", Value("cranio.png")},
                                         {"d", Value("bone.left.obj")},
                                         {"e", Value("SKULL.OBJ")},
                                         {"f", Value("../fora.obj")},
                                         {"g", Value("faltando.obj")},
                                         {"h", Value("skull.")}})},
               {"Coluna.L4", Value(FieldMap{{"a", Value("l4.obj")}})},
               {"Vazio", Value("not a map")}});
  for (const char* name : {"cranio.obj", "cranio.mtl", "cranio.png", "bone.left.obj", "SKULL.OBJ", "skull."}) {
    PutFile(std::string("Cranio/") + name, Box(100));
  }
  // Stored one level above the project, where ../fora.obj would lead, so that following the name
  // would really bring a file.
  PutFile("fora.obj", Box(100));
  PutFile("Coluna.L4/l4.obj", Box(100));
  OpenList();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Coluna.L4", "Cranio", "Vazio"}));

  Press(1, "Download");
  ASSERT_TRUE(Until([&] { return log.Count("File downloaded.") == 1 && log.Count("FALHOU") == 1; }));
  // A few more frames, so that a surplus log line or file has the chance to appear before the
  // exact counts.
  runner.Step(3);
  EXPECT_EQ(log.Count("FILE: "), 8u);
  EXPECT_EQ(log.Count("Folder created successfully!"), 1u);
  // Seven of the eight names are valid: the first creates the folder, the other six find it.
  EXPECT_EQ(log.Count("Folder already exists!"), 6u) << "once per valid name but the first";
  EXPECT_TRUE(log.Contains("Downloading gs://quarvel-demo.appspot.com/ana@vitta.example/Cranio/cranio.obj"));
  EXPECT_EQ(Files(Project("Cranio")), std::vector<std::string>{"cranio.obj"});
  // Besides the projects, only the note that keeps the failure (faltando.obj) for the next visit.
  EXPECT_EQ(Files(Application::persistentDataPath()), (std::vector<std::string>{"project-state", "projects"}));
  EXPECT_EQ(Files(Application::persistentDataPath() + "/project-state"), std::vector<std::string>{"Cranio"});
  EXPECT_EQ(Files(Project("")), (std::vector<std::string>{"Cranio"})) << "nothing written outside the project folder";
  EXPECT_EQ(CloudConnection::localFolderPath, Project("Cranio").string());

  // Again: everything fetched again; the folder now exists for every valid entry. The project
  // whose name holds a dot is one field.
  Press(1, "Download");
  Press(0, "Download");
  ASSERT_TRUE(Until([&] { return log.Count("File downloaded.") == 3 && log.Count("FALHOU") == 2; }));
  // The 6 from before plus 7 for Cranio, whose folder is there for all its valid names this time.
  // Coluna.L4 has one file, which creates its folder and so raises the other count to 2.
  EXPECT_EQ(log.Count("Folder already exists!"), 13u);
  EXPECT_EQ(log.Count("Folder created successfully!"), 2u);
  EXPECT_EQ(Files(Project("Coluna.L4")), std::vector<std::string>{"l4.obj"});

  // Not a map, or missing: no folder, no file, a logged failure.
  connection->DownloadContent("Vazio");
  connection->DownloadContent("Nenhum");
  ASSERT_TRUE(Until([&] { return log.Contains("Nenhum is missing"); }));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Vazio is not a map"));
  // The wait above is for the second project's message, so both requests have been answered by the
  // time the folders are checked.
  EXPECT_FALSE(std::filesystem::exists(Project("Vazio")));
  EXPECT_FALSE(std::filesystem::exists(Project("Nenhum")));
}

TEST_F(CloudScreens, ASequenceOutlivesItsScreenAndBadNamesDoNothing) {
  PutProjects({{"Cranio", Value(FieldMap{{"a", Value("a.obj")}, {"b", Value("b.obj")}})}});
  PutFile("Cranio/a.obj", Box(100));
  PutFile("Cranio/b.obj", Box(100));
  OpenList();
  // Called directly on the component, since these names have no row to press. Neither call may set
  // the folder path, which is checked after the loop.
  for (const std::string bad : {"a/b", "..", "", "a\\b"}) {
    connection->DownloadContent(bad);
    connection->LoadApplicationScene(bad);
  }
  EXPECT_TRUE(CloudConnection::localFolderPath.empty());
  Press(0, "Download");
  // The scene is left straight after the press, before any frame has run, so both files have to
  // arrive without the list on screen.
  runner.LoadScene("Elsewhere");
  ASSERT_TRUE(Until([&] { return log.Count("File downloaded.") == 2; }));
  EXPECT_EQ(Files(Project("Cranio")), (std::vector<std::string>{"a.obj", "b.obj"}));
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Elsewhere");
}

TEST_F(CloudScreens, NoProjectNameReachesAFolderOfTheAppOrLeavesTheProjectsFolder) {
  namespace fs = std::filesystem;
  const fs::path data = Application::persistentDataPath();
  // The app's own folders beside the downloads, as the app lays them out.
  fs::create_directories(data / "backend" / "storage");
  std::ofstream(data / "backend" / "quarvel.sqlite") << "not a model";
  fs::create_directories(data / "projects");
  fs::create_directory_symlink(data / "backend", data / "projects" / "Atalho");
  // Longer than the 255 bytes a local name may have.
  const std::string overlong(300, 'p');
  FieldMap projects;
  for (const std::string& name : {std::string("backend"), std::string("storage"), std::string("projects"),
                                  std::string("Atalho"), overlong, std::string(".."), std::string("a/b")}) {
    projects.emplace(name, Value(FieldMap{{"a", Value("m.obj")}}));
  }
  // The link's project gets a file too, so its refusal cannot be mistaken for a missing download.
  for (const char* name : {"backend", "storage", "projects", "Atalho"}) PutFile(name + std::string("/m.obj"), Box(100));
  PutProjects(projects);
  OpenList();

  const struct {
    std::string name;
    bool opens;  // "Main" sets the folder and "Download" fetches m.obj into it
  } kCases[] = {
      {"backend", true},
      {"storage", true},
      {"projects", true},
      // A link inside the projects folder that leads to the app's database.
      {"Atalho", false},
      {overlong, false},
      {"..", false},
      {"a/b", false},
      {"", false},
      {".", false},
  };
  for (const auto& c : kCases) {
    // Shortened to keep the 300 character name out of the failure messages.
    SCOPED_TRACE(c.name.substr(0, 20));
    // The path is static and keeps the previous case's value, so it is cleared before each of the
    // two calls to show what that call alone did.
    CloudConnection::localFolderPath.clear();
    const std::size_t downloaded = log.Count("File downloaded.");
    connection->DownloadContent(c.name);
    // For a name to be refused the condition holds at once and no frame runs here; the three
    // frames that follow are what would let a wrong download show itself.
    ASSERT_TRUE(Until([&] { return !c.opens || log.Count("File downloaded.") == downloaded + 1; }));
    runner.Step(3);
    EXPECT_EQ(CloudConnection::localFolderPath, c.opens ? Project(c.name).string() : "");
    if (c.opens) {
      EXPECT_EQ(Files(Project(c.name)), std::vector<std::string>{"m.obj"});
    }
    CloudConnection::localFolderPath.clear();
    connection->LoadApplicationScene(c.name);
    EXPECT_EQ(CloudConnection::localFolderPath, c.opens ? Project(c.name).string() : "");
  }
  // One file for each of the three names that open; the refused ones add nothing.
  EXPECT_EQ(log.Count("File downloaded."), 3u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Atalho would be stored outside the projects folder"));
  // No project-state folder here, unlike after a failed fetch: neither the successful downloads
  // nor the refused names leave a note.
  EXPECT_EQ(Files(data), (std::vector<std::string>{"backend", "projects"}));
  EXPECT_EQ(Files(data / "backend"), (std::vector<std::string>{"quarvel.sqlite", "storage"}));
  EXPECT_TRUE(Files(data / "backend" / "storage").empty());
}

TEST_F(CloudScreens, TheListReadsTheAccountOfADestroyedSessionComponentAndNoneWithoutAnAccount) {
  PutProjects({{"Cranio", Value(FieldMap{})}});
  // The component counts as destroyed while the static reference still points to it, and its
  // account must still be readable.
  ObjectAccess::MarkDestroyed(*FirebaseAuthenticator::instance);
  OpenList();
  EXPECT_EQ(Labels(), std::vector<std::string>{"Cranio"});

  FirebaseAuthenticator::instance = nullptr;
  // Loaded directly because OpenList() insists on a row, and without an account none may appear.
  runner.LoadScene("CloudProjects");
  runner.Step(5);
  EXPECT_EQ(content->transform()->childCount(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no signed-in account"));
}

TEST_F(CloudScreens, EachRowShowsItsProjectsStateAndKeepsItAcrossVisits) {
  PutProjects({{"Pronto", Value(FieldMap{{"a", Value("a.obj")}, {"b", Value("a.mtl")}})},
               {"Quebrado", Value(FieldMap{{"a", Value("a.obj")}, {"b", Value("faltando.obj")}})},
               {"Meio", Value(FieldMap{{"a", Value("a.obj")}, {"b", Value("b.obj")}})},
               {"Novo", Value(FieldMap{{"a", Value("a.obj")}})}});
  // Quebrado/faltando.obj is left out on purpose, and so is the mtl file of Pronto, which is not
  // fetched and must not keep that project from counting as downloaded.
  for (const char* path : {"Pronto/a.obj", "Quebrado/a.obj", "Meio/a.obj", "Meio/b.obj"}) PutFile(path, Box(100));
  // A download of an earlier run that a quit cut short: one of its two files.
  std::filesystem::create_directories(Project("Meio"));
  // One of two listed files with no note beside it: the row has to work out the interruption from
  // the folder itself.
  std::ofstream(Project("Meio") / "a.obj") << Box(100);
  OpenList();
  runner.Step();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Meio", "Novo", "Pronto", "Quebrado"}));
  EXPECT_EQ(States(),
            (std::vector<std::string>{"Falhou: download interrompido", "Não baixado", "Não baixado", "Não baixado"}));

  Press(2, "Download");
  Press(3, "Download");
  // Refreshes the rows by hand, without pumping the backend or a frame, so the downloads are still
  // at their start when the texts are read.
  connection->Update();
  EXPECT_EQ(States()[2], "Baixando 0%");
  EXPECT_EQ(States()[3], "Baixando 0%");
  // Pronto brings one file, Quebrado one file and one failure.
  ASSERT_TRUE(Until([&] { return log.Count("File downloaded.") == 2 && log.Count("FALHOU") == 1; }));
  runner.Step(2);
  const std::vector<std::string> afterDownloads = {"Falhou: download interrompido", "Não baixado", "Baixado",
                                                   "Falhou: faltando.obj não encontrado"};
  EXPECT_EQ(States(), afterDownloads);

  // Another visit reads the same from the data folder; the failure stays until a download of
  // the project succeeds.
  runner.LoadScene("Elsewhere");
  OpenList();
  runner.Step(2);
  EXPECT_EQ(States(), afterDownloads);
  // The file that was missing now exists, so the same download can succeed and replace the failure
  // kept from the earlier visit.
  PutFile("Quebrado/faltando.obj", Box(100));
  Press(3, "Download");
  Press(0, "Download");
  // The 2 from before, plus two files each for Quebrado and Meio: a.obj is fetched again although
  // it is already there.
  ASSERT_TRUE(Until([&] { return log.Count("File downloaded.") == 6; }));
  runner.Step(2);
  // Only Novo was never pressed, and its state is untouched by the downloads around it.
  EXPECT_EQ(States(), (std::vector<std::string>{"Baixado", "Não baixado", "Baixado", "Baixado"}));
}

TEST_F(CloudScreens, OpenBeforeAnyDownloadSaysSoAndOffersTheDownload) {
  PutProjects({{"Novo", Value(FieldMap{{"a", Value("a.obj")}})}});
  PutFile("Novo/a.obj", Box(100));
  OpenList();
  // Nothing here yet (an empty folder too): the notice, not an empty viewer.
  for (bool folderMade : {false, true}) {
    SCOPED_TRACE(folderMade ? "empty folder" : "no folder");
    if (folderMade) std::filesystem::create_directories(Project("Novo"));
    Press(0, "Main");
    runner.Step(3);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "CloudProjects");
    EXPECT_TRUE(CloudConnection::localFolderPath.empty());
    EXPECT_TRUE(notice->activeSelf());
    EXPECT_EQ(notice->GetComponentInChildren<Text>()->text, "O projeto Novo ainda não foi baixado.");
    // Closed only in the first round, which tests the cancel button. The second round leaves the
    // notice open, because its download button is pressed after the loop.
    if (!folderMade) {
      notice->transform()->Find("Cancelar")->GetComponent<Button>()->Press();
      EXPECT_FALSE(notice->activeSelf());
    }
  }
  EXPECT_EQ(log.Count("File downloaded."), 0u);

  // "Baixar" on the notice downloads that project; "Abrir" then opens it.
  notice->transform()->Find("Baixar")->GetComponent<Button>()->Press();
  EXPECT_FALSE(notice->activeSelf());
  ASSERT_TRUE(Until([&] { return log.Count("File downloaded.") == 1; }));
  Press(0, "Main");
  runner.Step(3);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Test QR Scene");
  EXPECT_TRUE(log.Contains("Loading folder path: " + Project("Novo").string()));
  // The summary stays empty until the import is over, so any text in it marks the end.
  ASSERT_TRUE(Until([&] { return !summary->GetComponent<Text>()->text.empty(); }));
  EXPECT_EQ(summary->GetComponent<Text>()->text, "1 modelo importado");
}

TEST_F(CloudScreens, TheViewerOnAFolderNotThereImportsNothingAndSaysSo) {
  // Set by hand, since the list refuses to open a project that is not there; this reaches the
  // viewer's own check.
  CloudConnection::localFolderPath = Project("Novo").string();
  runner.LoadScene("Test QR Scene");
  runner.Step(3);
  EXPECT_TRUE(log.Contains("Folder path: " + Project("Novo").string()));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no project folder"));
  EXPECT_EQ(summary->GetComponent<Text>()->text, "Projeto não baixado: nada a importar");
}

TEST_F(CloudScreens, TheImportPlacesEveryFileOfTheFolderUnderTheModelParent) {
  const std::filesystem::path project = Project("Cranio");
  std::filesystem::create_directories(project);
  // The box uses vertices 1 to 4, the added one is number 5, and -1 means the latest vertex, so
  // the second face is 1 2 5. It belongs to a group of its own, which is why two renderers are
  // expected of this model further down.
  std::ofstream(project / "b.obj") << Box(100, "g segundo\nv 0 0 1\nf 1 2 -1\n");
  // Written after b.obj, so the order of the loaders below has to come from the names and not from
  // the order of writing.
  std::ofstream(project / "a.obj") << Box(100);
  // A file of materials has no face: it gets a loader like the others but yields no model.
  std::ofstream(project / "c.mtl") << "newmtl Osso\nKd 1 1 1\n";
  std::ofstream(project / "d.obj") << Box(50);
  CloudConnection::localFolderPath = project.string();
  runner.LoadScene("Test QR Scene");
  // The last file by name; the checks that follow count on the three before it having been dealt
  // with by then.
  ASSERT_TRUE(Until([&] { return log.Contains("Imported: d"); }));

  const Ref<Transform> loaders = manager->transform();
  ASSERT_EQ(loaders->childCount(), 4);
  for (int i = 0; i < 4; ++i) {
    // Loaders are named by full path: index 0 is a.obj, and index 2 is the one with the mtl
    // ending.
    EXPECT_EQ(loaders->GetChild(i)->gameObject()->name,
              (project / std::string(1, static_cast<char>('a' + i))).string() + (i == 2 ? ".mtl" : ".obj"));
  }
  EXPECT_TRUE(log.Contains(LogLevel::Error, "c.mtl cannot be imported: no face in the file"));
  EXPECT_TRUE(loaders->GetChild(2)->GetComponent<ObjectLoader>()->loadedObject.IsNone());
  // Three models from four loaders, moved under the model parent without a gap where c failed.
  ASSERT_EQ(parent->transform()->childCount(), 3);
  const std::vector<std::string> expected = {"a", "b", "d"};
  for (int i = 0; i < 3; ++i) {
    const Ref<Transform> model = parent->transform()->GetChild(i);
    EXPECT_EQ(model->gameObject()->name, expected[static_cast<std::size_t>(i)]);
    EXPECT_EQ(model->localPosition(), Vector3(0.0f));
    EXPECT_EQ(model->localScale(), Vector3(0.001f));
    ASSERT_TRUE(model->GetComponent<TargetModel>());
    EXPECT_EQ(model->GetComponent<TargetModel>()->index, 5);
    const auto renderers = model->gameObject()->GetComponentsInChildren<MeshRenderer>(true);
    // Has to stop the test when empty, because the next line takes the first element.
    ASSERT_FALSE(renderers.empty());
    // A freshly imported model has its first renderer off and any others on; the toggle at the end
    // of this test switches that first one on.
    EXPECT_FALSE(renderers.front()->enabled());
    for (std::size_t r = 1; r < renderers.size(); ++r) EXPECT_TRUE(renderers[r]->enabled());
  }
  EXPECT_EQ(parent->transform()->GetChild(1)->gameObject()->GetComponentsInChildren<MeshRenderer>(true).size(), 2u);
  // 100 mm long: a tenth of a scene unit.
  EXPECT_NEAR(parent->transform()->GetChild(0)->lossyScale().x * 100.0f, 0.1f, 1e-6f);

  ASSERT_TRUE(Until([&] { return !summary->GetComponent<Text>()->text.empty(); }));
  EXPECT_EQ(summary->GetComponent<Text>()->text, "3 modelos importados, 1 arquivo ignorado");

  ImportedModelsToggle::ShowImportedModels(true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(parent->transform()->GetChild(i)->gameObject()->GetComponentInChildren<MeshRenderer>(true)->enabled());
  }
}

TEST_F(CloudScreens, WithoutAModelParentTheModelStaysUnderItsLoader) {
  // Must come before the load, which is when the scene decides whether to make the parent.
  withModelParent = false;
  const std::filesystem::path project = Project("Cranio");
  std::filesystem::create_directories(project);
  std::ofstream(project / "a.obj") << Box(100);
  CloudConnection::localFolderPath = project.string();
  runner.LoadScene("Test QR Scene");
  ASSERT_TRUE(Until([&] { return log.Contains("Imported: a"); }));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no ModelParent"));
  // With no parent to move to, the model is looked for under the loader of the only file.
  const Ref<Transform> loader = manager->transform()->GetChild(0);
  ASSERT_EQ(loader->childCount(), 1);
  EXPECT_EQ(loader->GetChild(0)->gameObject()->name, "a");
}

TEST_F(CloudScreens, AnImportInFlightIsCancelledWhenTheScreenIsLeft) {
  // The scene change is asked for while the import still waits in the queue, and the helper's next
  // frame carries it out.
  ExitDuringAnImport([] { SceneManager::LoadScene("Elsewhere"); });
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Elsewhere");
}

TEST_F(CloudScreens, AnImportInFlightIsCancelledWhenTheAppQuits) {
  // Quitting changes no scene, so here the cancellation has to come from the quit itself.
  ExitDuringAnImport([] { Application::Quit(); });
  EXPECT_TRUE(Application::isQuitting());
}

// One renderer per group would make every frame of the viewer draw 100000 of them.
TEST_F(CloudScreens, AFileOfManySmallGroupsImportsAsOneRendererPerMaterial) {
  const std::filesystem::path project = Project("Cranio");
  std::filesystem::create_directories(project);
  {
    // In a block of its own so that the stream is closed, and everything written, before the
    // import reads the file.
    std::ofstream file(project / "parts.obj");
    for (int g = 0; g < 100000; ++g) {
      file << "g part" << g << "\nusemtl " << (g % 2 == 0 ? "Osso" : "Cartilagem") << "\n";
      // Negative indices count back from the latest vertex, so each face takes the three vertices
      // just written, with no running number to keep.
      file << "v 0 0 " << g << "\nv 1 0 " << g << "\nv 0 1 " << g << "\nf -3 -2 -1\n";
    }
  }
  CloudConnection::localFolderPath = project.string();
  runner.LoadScene("Test QR Scene");
  ASSERT_TRUE(Until([&] { return log.Contains("Imported: parts"); }));
  const auto renderers = parent->transform()->GetChild(0)->gameObject()->GetComponentsInChildren<MeshRenderer>(true);
  // 100000 groups alternate between two materials, so merging by material leaves exactly two
  // renderers.
  ASSERT_EQ(renderers.size(), 2u);
  // Group 0 uses Osso, so it is the first material met and comes first; being first, it is also
  // the one that starts switched off.
  EXPECT_EQ(renderers[0]->gameObject()->name, "Osso");
  EXPECT_FALSE(renderers[0]->enabled());
  EXPECT_TRUE(renderers[1]->enabled());
}

}  // namespace
}  // namespace quarvel
