#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/Storage.h"
#include "platform/backend/contract/BackendUnderTest.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::BackendContract;

class Storage : public BackendContract {};
class AnalyticsContract : public BackendContract {};
class AppContract : public BackendContract {};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_P(Storage, ReferencesNameObjectsByPathAndChild) {
  testing::BackendUnderTest& fixture = Under();
  auto storage = fixture.Services().storage;
  auto root = storage->Reference("ana@vitta.example/");
  auto file = root.Child("Cranio").Child("cranio.obj");
  EXPECT_TRUE(file.IsValid());
  EXPECT_EQ(file.FullPath(), "ana@vitta.example/Cranio/cranio.obj");
  EXPECT_EQ(file.Name(), "cranio.obj");
  EXPECT_EQ(file.ToString(), "gs://quarvel-demo.appspot.com/ana@vitta.example/Cranio/cranio.obj");
}

TEST_P(Storage, UploadThenDownloadWritesExactlyTheGivenFile) {
  testing::BackendUnderTest& fixture = Under();
  auto storage = fixture.Services().storage;
  auto object = storage->Reference("ana@vitta.example/Cranio/cranio.obj");
  ASSERT_TRUE(Await(object.PutBytes("v 0 0 0\n")).IsCompletedSuccessfully());
  const auto target = fixture.Scratch() / "download" / "cranio.obj";
  std::filesystem::create_directories(target.parent_path());
  {
    std::ofstream old(target);
    old << "an older download";
  }
  auto task = Await(object.GetFile(target));
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
  EXPECT_EQ(task.Result(), 8u);
  EXPECT_EQ(ReadFile(target), "v 0 0 0\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1)
      << "nothing but the target is left in its folder";

  auto listed = Await(storage->Reference("ana@vitta.example").ListAll());
  EXPECT_EQ(listed.Result(), (std::vector<std::string>{"ana@vitta.example/Cranio/cranio.obj"}));
}

TEST_P(Storage, DownloadsTellTheirProgressAndKeepPartialBytesOutOfTheTargetFolder) {
  testing::BackendUnderTest& fixture = Under();
  auto storage = fixture.Services().storage;
  const std::string bytes(std::size_t{3} << 20 | 5, 'v');
  auto object = storage->Reference("ana@vitta.example/Cranio/big.obj");
  ASSERT_TRUE(Await(object.PutBytes(bytes)).IsCompletedSuccessfully());
  const auto folder = fixture.Scratch() / "project";
  std::filesystem::create_directories(folder);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  std::vector<std::string> seenInFolder;
  auto task = Await(object.GetFile(folder / "big.obj", [&](std::uint64_t received, std::uint64_t total) {
    heard.emplace_back(received, total);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      seenInFolder.push_back(entry.path().filename().string());
    }
  }));
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.GetError().message;
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard.front().first, 0u);
  EXPECT_EQ(heard.back(), std::make_pair(std::uint64_t{bytes.size()}, std::uint64_t{bytes.size()}));
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_LE(heard[i - 1].first, heard[i].first);
  EXPECT_TRUE(seenInFolder.empty()) << "a file stood in the project folder while the bytes came in: "
                                    << seenInFolder.front();
  EXPECT_EQ(ReadFile(folder / "big.obj"), bytes);
}

TEST_P(Storage, FailuresWriteNothing) {
  testing::BackendUnderTest& fixture = Under();
  auto storage = fixture.Services().storage;
  ASSERT_TRUE(Await(storage->Reference("a/real.obj").PutBytes("x")).IsCompletedSuccessfully());
  const auto folder = fixture.Scratch() / "download";
  std::filesystem::create_directories(folder);
  {
    std::ofstream keep(folder / "kept.obj");
    keep << "keep me";
  }
  const struct {
    const char* name;
    StorageReference reference;
    std::filesystem::path target;
    StorageError code;
  } kCases[] = {
      {"missing object", storage->Reference("a/missing.obj"), folder / "kept.obj", StorageError::ObjectNotFound},
      {"parent segment", storage->Reference("a/../../outside.obj"), folder / "kept.obj", StorageError::Unknown},
      {"child that climbs", storage->Reference("a").Child(".."), folder / "kept.obj", StorageError::Unknown},
      {"backslash", storage->Reference("a\\..\\real.obj"), folder / "kept.obj", StorageError::Unknown},
      {"target folder missing", storage->Reference("a/real.obj"), folder / "nowhere" / "x.obj", StorageError::Unknown},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(c.reference.GetFile(c.target));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_EQ(task.GetError().code, static_cast<int>(c.code));
    EXPECT_EQ(ReadFile(folder / "kept.obj"), "keep me");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  }
  EXPECT_TRUE(Await(storage->Reference("../escape.obj").PutBytes("x")).IsFaulted());
  EXPECT_FALSE(std::filesystem::exists(fixture.Scratch() / "escape.obj"));
}

TEST_P(AnalyticsContract, CollectionSwitchIsKeptAcrossRuns) {
  testing::BackendUnderTest& fixture = Under();
  EXPECT_FALSE(Await(fixture.Services().analytics->IsAnalyticsCollectionEnabled()).Result());
  ASSERT_TRUE(Await(fixture.Services().analytics->SetAnalyticsCollectionEnabled(true)).IsCompletedSuccessfully());
  fixture.Reopen();
  EXPECT_TRUE(Await(fixture.Services().analytics->IsAnalyticsCollectionEnabled()).Result());
}

TEST_P(AppContract, DependencyCheckReportsAvailable) {
  EXPECT_EQ(Await(Under().Services().app->CheckAndFixDependencies()).Result(), DependencyStatus::Available);
}

QUARVEL_BACKEND_CONTRACT(Storage);
QUARVEL_BACKEND_CONTRACT(AnalyticsContract);
QUARVEL_BACKEND_CONTRACT(AppContract);

}  // namespace
}  // namespace quarvel
