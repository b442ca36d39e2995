// The file storage against the loopback storage server: upload and listing as the admin tool
// does them, download as a signed-in person does, with progress and cancel.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Emulators.h"
#include "platform/backend/Storage.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::EmulatorFixture;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FirebaseStorageTest : public EmulatorFixture {
 protected:
  void SetUp() override {
    EmulatorFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-downloads-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    EmulatorFixture::TearDown();
  }
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void SignIn() {
    CreateAccount("ana@vitta.example", "segredo-123");
    ASSERT_TRUE(Await(Services().auth->SignInWithEmailAndPassword("ana@vitta.example", "segredo-123"))
                    .IsCompletedSuccessfully());
  }
  std::filesystem::path folder_;
};

TEST_F(FirebaseStorageTest, TheAdminUploadsAndListsAndAPersonDownloads) {
  Admin();
  auto& storage = *Services().storage;
  const std::string model(300 * 1024, 'v');
  ASSERT_TRUE(
      Await(storage.Reference("ana@vitta.example/Crânio/crânio.obj").PutBytes(model)).IsCompletedSuccessfully());
  ASSERT_TRUE(
      Await(storage.Reference("ana@vitta.example/Crânio/c.mtl").PutBytes("newmtl Osso\n")).IsCompletedSuccessfully());
  ASSERT_TRUE(Await(storage.Reference("ana@vitta.example/Crânio2/x.png").PutBytes("png")).IsCompletedSuccessfully());
  ASSERT_TRUE(Await(storage.Reference("bruno@vitta.example/y.obj").PutBytes("o")).IsCompletedSuccessfully());

  auto listed = Await(storage.Reference("ana@vitta.example/Crânio").ListAll());
  ASSERT_TRUE(listed.IsCompletedSuccessfully()) << listed.GetError().message;
  EXPECT_EQ(listed.Result(),
            (std::vector<std::string>{"ana@vitta.example/Crânio/c.mtl", "ana@vitta.example/Crânio/crânio.obj"}));
  EXPECT_EQ(Await(storage.Reference().ListAll()).Result().size(), 4u);

  // A person on another device, signed in, with no administrative interface.
  auto device = Another(testing::Emulators::Shared().Options());
  ASSERT_TRUE(Await(device->Services().auth->SignInAnonymously()).IsCompletedSuccessfully());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  auto got = Await(
      device->Download("ana@vitta.example/Crânio/crânio.obj", folder_ / "cranio.obj",
                       [&](std::uint64_t received, std::uint64_t total) { progress.emplace_back(received, total); }));
  ASSERT_TRUE(got.IsCompletedSuccessfully()) << got.GetError().message;
  EXPECT_EQ(got.Result(), model.size());
  EXPECT_EQ(ReadFile(folder_ / "cranio.obj"), model);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{model.size()}, std::uint64_t{model.size()}));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"cranio.obj"})) << "no partial file left";
}

TEST_F(FirebaseStorageTest, AFailedDownloadLeavesTheTargetAsItWas) {
  SignIn();
  std::ofstream(folder_ / "keep.obj") << "old";
  auto& storage = *Services().storage;
  auto missing = Await(storage.Reference("ana@vitta.example/none.obj").GetFile(folder_ / "keep.obj"));
  ASSERT_TRUE(missing.IsFaulted());
  EXPECT_EQ(missing.GetError().code, static_cast<int>(StorageError::ObjectNotFound));
  EXPECT_EQ(ReadFile(folder_ / "keep.obj"), "old");
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"keep.obj"}));

  auto noFolder = Await(storage.Reference("ana@vitta.example/none.obj").GetFile(folder_ / "absent" / "x.obj"));
  ASSERT_TRUE(noFolder.IsFaulted());
  EXPECT_EQ(noFolder.GetError().code, static_cast<int>(StorageError::Unknown));
}

TEST_F(FirebaseStorageTest, WithoutATokenTheStorageRefuses) {
  testing::Emulators::Shared().Storage().Put("a/b.obj", "x");
  // The hosted form (no emulator owner token to fall back on), neither signed in nor admin.
  FirebaseOptions options = testing::Emulators::Shared().Options();
  options.storageUrl = options.storageApiUrl = "http://" + options.storageEmulatorHost;
  options.storageEmulatorHost.clear();
  auto hosted = Another(options);
  auto refused = Await(hosted->Services().storage->Reference("a/b.obj").GetFile(folder_ / "b.obj"));
  ASSERT_TRUE(refused.IsFaulted());
  EXPECT_EQ(refused.GetError().code, static_cast<int>(StorageError::Unauthorized));
  auto upload = Await(hosted->Services().storage->Reference("a/c.obj").PutBytes("y"));
  ASSERT_TRUE(upload.IsFaulted()) << "uploads need the administrative interface";
  EXPECT_EQ(upload.GetError().code, static_cast<int>(StorageError::Unauthenticated));
  EXPECT_TRUE(FolderContents().empty());
}

TEST_F(FirebaseStorageTest, ACancelledDownloadEndsCancelledAndWritesNothing) {
  SignIn();
  auto& server = testing::Emulators::Shared().Storage();
  server.Put("big.bin", std::string(2 * 1024 * 1024, 'b'));
  server.SetChunkDelay(std::chrono::milliseconds(20));
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto task = Firebase().Download(
      "big.bin", folder_ / "big.bin",
      [cancel](std::uint64_t received, std::uint64_t) {
        if (received >= 128 * 1024) cancel->store(true);
      },
      cancel);
  (void)Await(task);
  EXPECT_TRUE(task.IsCanceled());
  EXPECT_TRUE(FolderContents().empty());
}

}  // namespace
}  // namespace quarvel
