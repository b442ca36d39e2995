/*
 * Checks how the local backend fails: on a database path that holds plain text, and on a storage
 * name that points out of its folder. In both cases the error arrives through the returned tasks.
 */
#include <gtest/gtest.h>
#include <fstream>

#include "LocalFixture.h"
#include "platform/backend/App.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::LocalFixture;

TEST(BackendApp, DependencyCheckReportsAnUnusableFile) {
  LocalFixture fixture;
  // The healthy fixture answers first, so the later failure can be put down to the file.
  EXPECT_EQ(Await(fixture.Services().app->CheckAndFixDependencies()).Result(), DependencyStatus::Available);

  LocalBackendOptions options = fixture.Options();
  options.databasePath = fixture.Folder() / "not-a-database";
  {
    // The inner block closes the stream, so the text is on disk before the backend opens it.
    std::ofstream garbage(options.databasePath);
    garbage << "this is not an SQLite file, just some text that is long enough to be read as a header";
  }
  auto broken = LocalBackend::Create(options);
  EXPECT_TRUE(broken->OpenError().has_value());
  auto services = broken->Services();
  // Each service reports the same cause in its own error type.
  EXPECT_EQ(Await(services.app->CheckAndFixDependencies()).Result(), DependencyStatus::UnavailableOther);
  EXPECT_EQ(Await(services.auth->SignInWithEmailAndPassword("a@b.c", "secret1")).GetError().code,
            static_cast<int>(AuthError::NetworkRequestFailed));
  EXPECT_EQ(Await(services.documents->Document("r/a").Get()).GetError().code,
            static_cast<int>(DocumentError::Unavailable));
}

TEST(Storage, AnUploadThatClimbsWritesNothingBesideTheObjects) {
  LocalFixture fixture;
  EXPECT_TRUE(Await(fixture.Services().storage->Reference("../escape.obj").PutBytes("x")).IsFaulted());
  // Storage lies in "storage" under the folder, so "../escape.obj" would land here; the next check
  // covers a name whose ".." was merely dropped.
  EXPECT_FALSE(std::filesystem::exists(fixture.Folder() / "escape.obj"));
  EXPECT_FALSE(std::filesystem::exists(fixture.Folder() / "storage" / "escape.obj"));
}

}  // namespace
}  // namespace quarvel
