#include <gtest/gtest.h>
#include <filesystem>

#include "../local/LocalFixture.h"
#include "platform/backend/faults/Faults.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::LocalFixture;

struct FaultyFixture {
  LocalFixture local;
  std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>();
  Backend backend = WithFaults(local.Services(), plan);
};

TEST(Faults, TheNthCallFaultsWithTheChosenCodeAndWritesNothing) {
  FaultyFixture f;
  auto store = f.backend.documents;
  f.plan->Fault(BackendOperation::SetDocument, 2, static_cast<int>(DocumentError::Unavailable), "offline");
  EXPECT_TRUE(Await(store->Document("r/one").Set({{"k", 1}})).IsCompletedSuccessfully());
  auto second = Await(store->Document("r/two").Set({{"k", 2}}));
  ASSERT_TRUE(second.IsFaulted());
  EXPECT_EQ(second.GetError().code, static_cast<int>(DocumentError::Unavailable));
  EXPECT_EQ(second.GetError().message, "offline");
  EXPECT_TRUE(Await(store->Document("r/three").Set({{"k", 3}})).IsCompletedSuccessfully());
  EXPECT_FALSE(Await(f.local.Services().documents->Document("r/two").Get()).Result().Exists());
  EXPECT_EQ(f.plan->Calls(BackendOperation::SetDocument), 3);
}

TEST(Faults, EveryCallCanBeCancelled) {
  FaultyFixture f;
  f.plan->Cancel(BackendOperation::SignIn, FaultPlan::kEveryCall);
  EXPECT_TRUE(Await(f.backend.auth->SignInWithEmailAndPassword("a@b.c", "secret1")).IsCanceled());
  EXPECT_TRUE(Await(f.backend.auth->SignInWithEmailAndPassword("a@b.c", "secret1")).IsCanceled());
  f.plan->Clear();
  EXPECT_EQ(Await(f.backend.auth->SignInWithEmailAndPassword("a@b.c", "secret1")).GetError().code, 14);
}

TEST(Faults, HeldCallCompletesOnlyWhenReleased) {
  FaultyFixture f;
  auto held = f.plan->Hold(BackendOperation::GetDocument, 1);
  ASSERT_TRUE(Await(f.backend.documents->Document("r/a").Set({{"k", 1}})).IsCompletedSuccessfully());
  auto read = f.backend.documents->Document("r/a").Get();
  EXPECT_TRUE(held->Reached());
  ASSERT_TRUE(Await(f.local.Local().Flush()).IsCompletedSuccessfully());
  EXPECT_FALSE(read.IsCompleted()) << "the real read has ended, its outcome is held";
  held->Release();
  ASSERT_TRUE(Await(read).IsCompletedSuccessfully());
  EXPECT_EQ(read.Result().GetInteger("k"), 1);
}

TEST(Faults, ReferencesAndBatchesGoThroughTheDecorator) {
  FaultyFixture f;
  f.plan->Fault(BackendOperation::CommitBatch, 1, static_cast<int>(DocumentError::Aborted));
  f.plan->Fault(BackendOperation::RunQuery, 1, static_cast<int>(DocumentError::Unavailable));
  f.plan->Fault(BackendOperation::Download, 1, static_cast<int>(StorageError::Unauthorized));
  auto store = f.backend.documents;
  EXPECT_EQ(Await(store->Batch().Set(store->Document("r/a"), {{"k", 1}}).Commit()).GetError().code, 10);
  EXPECT_EQ(Await(store->Collection("r").WhereEqualTo("k", 1).Get()).GetError().code, 14);
  EXPECT_EQ(Await(f.backend.storage->Reference("a/b.obj").GetFile(f.local.Folder() / "b.obj")).GetError().code, 7);
}

TEST(Faults, DependencyCheckCanReportAnotherStatusAndAdminCallsFault) {
  FaultyFixture f;
  f.plan->SetDependencyStatus(DependencyStatus::UnavailableMissing);
  EXPECT_EQ(Await(f.backend.app->CheckAndFixDependencies()).Result(), DependencyStatus::UnavailableMissing);

  ServiceAccountCredential credential;
  credential.type = "service_account";
  credential.projectId = "quarvel-demo";
  credential.privateKeyId = "k";
  credential.privateKey = "-----BEGIN PRIVATE KEY-----\nx\n-----END PRIVATE KEY-----\n";
  ASSERT_TRUE(Await(f.local.Local().RegisterServiceAccount(credential)).IsCompletedSuccessfully());
  auto admin = f.backend.app->CreateAdminAuth(credential);
  ASSERT_TRUE(admin.Ok());
  EXPECT_EQ(f.backend.app->DefaultAdminAuth(), admin.Value());
  f.plan->Fault(BackendOperation::GetUserByEmail, 1, static_cast<int>(AuthError::NetworkRequestFailed));
  EXPECT_EQ(Await(admin.Value()->GetUserByEmail("a@b.c")).GetError().code, 19);
  EXPECT_EQ(Await(admin.Value()->GetUserByEmail("a@b.c")).GetError().code, 14);
}

TEST(Faults, APlanWrittenAsTextAddsItsRulesOrNoneAtAll) {
  FaultyFixture f;
  auto holds = AddPlanRules(*f.plan,
                            " GetDocument:2=fault:14 ; SignIn:*=cancel;GetDocument:3=hold:1.5;"
                            "dependency=UnavailableMissing;");
  ASSERT_TRUE(holds.Ok()) << holds.GetError().message;
  ASSERT_EQ(holds.Value().size(), 1u);
  EXPECT_EQ(holds.Value()[0].seconds, 1.5);
  auto store = f.backend.documents;
  EXPECT_TRUE(Await(store->Document("r/a").Get()).IsCompletedSuccessfully());
  auto second = Await(store->Document("r/a").Get());
  ASSERT_TRUE(second.IsFaulted());
  EXPECT_EQ(second.GetError().code, 14);
  auto third = store->Document("r/a").Get();
  EXPECT_TRUE(holds.Value()[0].call->Reached());
  holds.Value()[0].call->Release();
  EXPECT_TRUE(Await(third).IsCompletedSuccessfully());
  EXPECT_TRUE(Await(f.backend.auth->SignInWithEmailAndPassword("a@b.c", "x")).IsCanceled());
  EXPECT_EQ(Await(f.backend.app->CheckAndFixDependencies()).Result(), DependencyStatus::UnavailableMissing);

  for (const char* bad : {"GetDocument", "Nothing:1=cancel", "GetDocument:0=cancel", "GetDocument:x=cancel",
                          "GetDocument:1=fault:", "GetDocument:*=hold:2", "GetDocument:1=hold:-1",
                          "GetDocument:1=explode", "dependency=Sometimes", "SignIn:1=cancel;SetDocument:1=oops"}) {
    SCOPED_TRACE(bad);
    FaultPlan plan;
    auto refused = AddPlanRules(plan, bad);
    ASSERT_FALSE(refused.Ok());
    EXPECT_NE(refused.GetError().message.find("fault plan rule"), std::string::npos);
    EXPECT_FALSE(plan.DependencyStatusOverride().has_value());
  }
  FaultyFixture partly;
  ASSERT_FALSE(AddPlanRules(*partly.plan, "SignIn:1=cancel;SetDocument:1=oops").Ok());
  EXPECT_EQ(Await(partly.backend.auth->SignInWithEmailAndPassword("a@b.c", "x")).GetError().code, 14)
      << "the good rule before the bad one was not added";
}

}  // namespace
}  // namespace quarvel
