/*
 * Checks how the local backend behaves when a file or path it is given cannot be used, and what it
 * cleans up when it opens. A broken database must yield a backend whose services answer with
 * errors, and uploads must refuse paths that climb out and sources that are not regular files. The
 * last test plants staging files of different ages while the backend is closed and looks at which
 * ones survive the next open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>

#include "LocalFixture.h"
#include "platform/backend/Admin.h"
#include "platform/backend/App.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::LocalFixture;

TEST(BackendApp, DependencyCheckReportsAnUnusableFile) {
  LocalFixture fixture;
  // The same check on a sound file comes first, so the later failure is down to the file.
  EXPECT_EQ(Await(fixture.Services().app->CheckAndFixDependencies()).Result(), DependencyStatus::Available);

  LocalBackendOptions options = fixture.Options();
  options.databasePath = fixture.Folder() / "not-a-database";
  {
    // The block closes the stream, so the text is on disk before the backend opens the file.
    std::ofstream garbage(options.databasePath);
    garbage << "this is not an SQLite file, just some text that is long enough to be read as a header";
  }
  auto broken = LocalBackend::Create(options);
  EXPECT_TRUE(broken->OpenError().has_value());
  // Create hands back a backend even when the open failed. Its services can still be called, and
  // the failure arrives as an error code of the service in question.
  auto services = broken->Services();
  EXPECT_EQ(Await(services.app->CheckAndFixDependencies()).Result(), DependencyStatus::UnavailableOther);
  EXPECT_EQ(Await(services.auth->SignInWithEmailAndPassword("a@b.c", "secret1")).GetError().code,
            static_cast<int>(AuthError::NetworkRequestFailed));
  EXPECT_EQ(Await(services.documents->Document("r/a").Get()).GetError().code,
            static_cast<int>(DocumentError::Unavailable));
}

TEST(Storage, AnUploadThatClimbsWritesNothingBesideTheObjects) {
  LocalFixture fixture;
  EXPECT_TRUE(Await(fixture.Services().storage->Reference("../escape.obj").PutBytes("x")).IsFaulted());
  // Objects are kept under storage/objects, so one step up lands in storage, and one step up from
  // storage lands in the fixture's folder. Both places are checked.
  EXPECT_FALSE(std::filesystem::exists(fixture.Folder() / "escape.obj"));
  EXPECT_FALSE(std::filesystem::exists(fixture.Folder() / "storage" / "escape.obj"));
}

TEST(Storage, UploadsAndKeyFilesFromWhatIsNoFileFailAtOnce) {
  LocalFixture fixture;
  // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here.
  // /dev/zero, in turn, has no end to read to.
  ASSERT_EQ(::mkfifo((fixture.Folder() / "fifo").c_str(), 0600), 0);  // blocked the caller before
  const struct {
    const char* name;
    std::filesystem::path path;
    const char* why;
  } kCases[] = {
      {"a FIFO", fixture.Folder() / "fifo", "a FIFO"},
      {"an endless device", "/dev/zero", "a device"},
      {"a folder", fixture.Folder(), "a folder"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto upload = Await(fixture.Services().storage->Reference("a/m.obj").PutFile(c.path));
    ASSERT_TRUE(upload.IsFaulted());
    EXPECT_NE(upload.GetError().message.find(c.why), std::string::npos) << upload.GetError().message;
    auto key = ServiceAccountCredential::ReadFile(c.path.string());
    ASSERT_FALSE(key.Ok());
    EXPECT_NE(key.GetError().message.find(c.why), std::string::npos) << key.GetError().message;
  }
  // The refused uploads must not leave an object behind, not even an empty one.
  EXPECT_TRUE(Await(fixture.Services().storage->Reference("a").ListAll()).Result().empty());
}

TEST(Storage, TheNextOpenRemovesStagingFilesLeftByInterruptedTransfersAndKeepsLiveOnes) {
  namespace fs = std::filesystem;
  LocalFixture fixture;
  const fs::path incoming = fixture.Folder() / "storage" / "incoming";
  fs::create_directories(incoming);
  fixture.Close();
  // Ages count from the fixture's manual clock, which is also the one the backend is given, so the
  // time the test takes does not shift them.
  const auto now = *fixture.Clock().now;
  const struct {
    const char* name;
    std::chrono::system_clock::duration age;
    bool kept;
  } kCases[] = {
      {".download-killedlongago", std::chrono::hours(30), false},
      {"uploadkilledmidway", std::chrono::minutes(61), false},
      // Another process that shares the folder may be writing these right now.
      {".download-stillgoing", std::chrono::seconds(5), true},
      {"uploadstillgoing", std::chrono::minutes(50), true},
  };
  for (const auto& c : kCases) {
    std::ofstream(incoming / c.name) << "half a file";
    // The temporary stream above closes at the end of its statement. Setting the time before that
    // could be undone by the write. The cases at 50 and 61 minutes place the cutoff between them.
    fs::last_write_time(incoming / c.name, std::chrono::file_clock::from_sys(now - c.age));
  }
  fixture.Open();
  ASSERT_FALSE(fixture.Local().OpenError().has_value());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(incoming / c.name), c.kept);
  }
  // Stored objects are never staging files, whatever their age.
  ASSERT_FALSE(Await(fixture.Services().storage->Reference("a/old.obj").PutBytes("v 0 0 0\n")).IsFaulted());
  // At 100 hours the object is older than the staging files that were removed, so age alone would
  // have condemned it.
  fs::last_write_time(fixture.Folder() / "storage" / "objects" / "a" / "old.obj",
                      std::chrono::file_clock::from_sys(now - std::chrono::hours(100)));
  fixture.Close();
  fixture.Open();
  ASSERT_FALSE(fixture.Local().OpenError().has_value());
  EXPECT_TRUE(fs::exists(fixture.Folder() / "storage" / "objects" / "a" / "old.obj"));
}

}  // namespace
}  // namespace quarvel
