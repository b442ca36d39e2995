#include <gtest/gtest.h>
#include <string>

#include "platform/backend/factory/BackendFactory.h"
#include "platform/backend/local/LocalFixture.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::TempFolder;

TEST(BackendFactory, OpensTheLocalKindInTheDataFolderAndTellsAFirstOpen) {
  TempFolder folder;
  Settings settings;
  settings.backend.kind = "local";
  for (const bool expectNew : {true, false}) {
    SCOPED_TRACE(expectNew ? "first open" : "second open");
    auto opened = OpenBackend(settings, folder.Path());
    ASSERT_TRUE(opened.Ok()) << opened.GetError().message;
    EXPECT_EQ(opened.Value().isNew, expectNew);
    EXPECT_EQ(opened.Value().stateFolder, folder.Path() / "backend");
    const Backend& services = opened.Value().services;
    ASSERT_TRUE(services.app && services.auth && services.documents && services.storage && services.analytics);
    if (expectNew) {
      ASSERT_TRUE(Await(services.documents->Document("r/a").Set({{"k", 1}})).IsCompletedSuccessfully());
    } else {
      EXPECT_EQ(Await(services.documents->Document("r/a").Get()).Result().GetInteger("k"), 1);
    }
    EXPECT_TRUE(Await(services.app->Settle()).IsCompletedSuccessfully());
  }
}

TEST(BackendFactory, AnUnknownKindOrAnUnusableIndexIsAClearError) {
  TempFolder folder;
  Settings settings;
  settings.backend.kind = "hosted-elsewhere";
  auto unknown = OpenBackend(settings, folder.Path());
  ASSERT_FALSE(unknown.Ok());
  EXPECT_EQ(unknown.GetError().code, errc::kInvalidArgument);
  EXPECT_NE(
      unknown.GetError().message.find("\"hosted-elsewhere\" is not available in this build (kinds: local, firebase)"),
      std::string::npos)
      << unknown.GetError().message;

  settings.backend.kind = "local";
  BackendOptions options;
  options.documentIndexes = {{FieldPath(std::vector<std::string>{"not plain"})}};
  auto badIndex = OpenBackend(settings, folder.Path(), options);
  ASSERT_FALSE(badIndex.Ok());
  EXPECT_NE(badIndex.GetError().message.find("cannot index"), std::string::npos) << badIndex.GetError().message;
}

TEST(BackendFactory, TheHostedKindSeedsOnlyIntoEmulators) {
  TempFolder folder;
  Settings settings;
  settings.backend.kind = "firebase";
  settings.backend.firebase.projectId = "quarvel-demo";
  auto hosted = OpenBackend(settings, folder.Path());
  ASSERT_TRUE(hosted.Ok()) << hosted.GetError().message;
  EXPECT_TRUE(hosted.Value().services.documents);
  EXPECT_FALSE(hosted.Value().isNew);
  EXPECT_TRUE(hosted.Value().stateFolder.empty()) << "no first-run seed into a hosted project";

  settings.backend.firebase.authEmulatorHost = "127.0.0.1:9099";
  settings.backend.firebase.firestoreEmulatorHost = "127.0.0.1:8080";
  auto emulated = OpenBackend(settings, folder.Path());
  ASSERT_TRUE(emulated.Ok());
  EXPECT_FALSE(emulated.Value().stateFolder.empty());
}

}  // namespace
}  // namespace quarvel
