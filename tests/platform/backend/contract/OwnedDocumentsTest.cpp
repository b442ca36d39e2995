#include <gtest/gtest.h>
#include <functional>
#include <string>

#include "platform/backend/App.h"
#include "platform/backend/contract/BackendUnderTest.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::BackendContract;
using testing::kOwnedCollection;

class OwnedDocuments : public BackendContract {};

constexpr const char* kPassword = "s3nha-Forte";

std::shared_ptr<AdminAuth> OpenAdmin(testing::BackendUnderTest& fixture) {
  ServiceAccountCredential credential;
  credential.type = "service_account";
  credential.projectId = "quarvel-demo";
  credential.privateKeyId = "owned-documents-key";
  credential.privateKey = "-----BEGIN PRIVATE KEY-----\nowned-documents\n-----END PRIVATE KEY-----\n";
  credential.clientEmail = "admin@quarvel-demo.iam.gserviceaccount.com";
  EXPECT_TRUE(Await(fixture.Services().app->RegisterServiceAccount(credential)).IsCompletedSuccessfully());
  auto admin = fixture.Services().app->CreateAdminAuth(credential);
  EXPECT_TRUE(admin.Ok());
  return admin.Ok() ? admin.Value() : nullptr;
}

int CodeOf(const Task<void>& task) { return task.IsFaulted() ? task.GetError().code : 0; }

std::string Owned(const std::string& email, const std::string& rest = {}) {
  return std::string(kOwnedCollection) + "/" + email + rest;
}

TEST_P(OwnedDocuments, OnlyTheOwningAccountWritesOrDeletesBelowItsDocument) {
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  ASSERT_TRUE(admin);
  ASSERT_TRUE(Await(admin->CreateUser({"ana@vitta.example", kPassword, "Ana"})).IsCompletedSuccessfully());
  ASSERT_TRUE(Await(admin->CreateUser({"bruno@vitta.example", kPassword, "Bruno"})).IsCompletedSuccessfully());
  const Backend services = fixture.Services();
  DocumentStore& store = *services.documents;
  const std::string anasTarget = Owned("ana@vitta.example", "/targets/t1");
  const std::string brunosTarget = Owned("bruno@vitta.example", "/targets/t1");

  ASSERT_TRUE(
      Await(services.auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword)).IsCompletedSuccessfully());
  EXPECT_EQ(CodeOf(Await(store.Document(anasTarget).Set({{"subject", "Treino"}}))), 0);
  EXPECT_EQ(CodeOf(Await(store.Document(Owned("ana@vitta.example")).Set({{"thresholdMm", 3.0}}))), 0);

  ASSERT_TRUE(
      Await(services.auth->SignInWithEmailAndPassword("bruno@vitta.example", kPassword)).IsCompletedSuccessfully());
  const struct {
    const char* name;
    std::function<Task<void>()> write;
  } kRefused[] = {
      {"delete another account's document", [&] { return store.Document(anasTarget).Delete(); }},
      {"replace it",
       [&] {
         return store.Document(anasTarget).Set({{"subject", "Outro"}});
       }},
      {"update it",
       [&] {
         return store.Document(anasTarget).Update({{FieldPath("subject"), Value("Outro")}});
       }},
      {"write the account's own document",
       [&] {
         return store.Document(Owned("ana@vitta.example")).Set({{"thresholdMm", 10.0}});
       }},
      {"a batch with one write of its own and one of the other's",
       [&] {
         WriteBatch batch = store.Batch();
         batch.Set(store.Document(brunosTarget), {{"subject", "Treino"}});
         batch.Delete(store.Document(anasTarget));
         return batch.Commit();
       }},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodeOf(Await(c.write())), static_cast<int>(DocumentError::PermissionDenied));
  }
  // Nothing of the refused writes took effect, the batch's own write included; reads stay open.
  auto anas = Await(store.Document(anasTarget).Get());
  ASSERT_TRUE(anas.IsCompletedSuccessfully());
  EXPECT_EQ(anas.Result().GetString("subject"), "Treino");
  EXPECT_FALSE(Await(store.Document(brunosTarget).Get()).Result().Exists());
  EXPECT_EQ(Await(store.Document(Owned("ana@vitta.example")).Get()).Result().GetNumber("thresholdMm"), 3.0);
  // Below its own document, and in other collections, the account writes as before.
  EXPECT_EQ(CodeOf(Await(store.Document(brunosTarget).Set({{"subject", "Treino"}}))), 0);
  EXPECT_EQ(CodeOf(Await(store.Document("notes/n1").Set({{"by", "bruno"}}))), 0);

  ASSERT_TRUE(Await(services.auth->SignInAnonymously()).IsCompletedSuccessfully());
  EXPECT_EQ(CodeOf(Await(store.Document(brunosTarget).Delete())), static_cast<int>(DocumentError::PermissionDenied))
      << "an anonymous account owns nothing";

  ASSERT_TRUE(
      Await(services.auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword)).IsCompletedSuccessfully());
  EXPECT_EQ(CodeOf(Await(store.Document(anasTarget).Delete())), 0);
  EXPECT_FALSE(Await(store.Document(anasTarget).Get()).Result().Exists());
}

QUARVEL_BACKEND_CONTRACT(OwnedDocuments);

}  // namespace
}  // namespace quarvel
