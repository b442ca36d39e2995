#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "coil/CoilTargets.h"
#include "platform/backend/App.h"
#include "platform/backend/faults/Faults.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sound.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/RectTransform.h"
#include "records/CoilTargetRecord.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

constexpr const char* kEmail = "ana@vitta.example";

// The module's targets on a headless scene: a turned head, the coil, the band's texts and the
// settings' labels, over the embedded backend with Ana signed in.
class CoilTargetsScene {
 public:
  CoilTargetsScene() : folder_(testing::NewTempFolder("quarvel-coil-targets")) {
    reflect::RegisterBuiltinTypes();
    CoilTargets::sessionSubject.clear();
    LocalBackendOptions options = LocalBackendOptions::InDataFolder(folder_ / "backend");
    options.hashCost = LocalBackendOptions::HashCost::Minimum;
    options.ownedCollections.names = {kCoilTargetsCollection};
    local_ = LocalBackend::Create(options);
    ServiceAccountCredential credential;
    credential.type = "service_account";
    credential.projectId = "quarvel-demo";
    credential.privateKeyId = "coil-targets";
    credential.privateKey = "-----BEGIN PRIVATE KEY-----\ncoil\n-----END PRIVATE KEY-----\n";
    credential.clientEmail = "admin@quarvel-demo.iam.gserviceaccount.com";
    auto registered = local_->RegisterServiceAccount(credential);
    registered.Wait();
    auto admin = local_->Services().app->CreateAdminAuth(credential);
    EXPECT_TRUE(admin.Ok());
    auto created = admin.Value()->CreateUser({kEmail, "s3nha-Forte", "Ana"});
    created.Wait();
    Backend::SetDefault(WithFaults(local_->Services(), faults));
    SignIn();
  }
  ~CoilTargetsScene() { Backend::ResetDefault(); }

  void SignIn() {
    auto signedIn = local_->Services().auth->SignInWithEmailAndPassword(kEmail, "s3nha-Forte");
    signedIn.Wait();
    EXPECT_TRUE(signedIn.IsCompletedSuccessfully());
  }

  // Opens the module's scene afresh (a new visit).
  void Open() {
    runner.AddScene("Targets" + std::to_string(++visits_), [this](Scene&) {
      head = SceneObject::Create("Head")->transform();
      head->SetPosition(Vector3(0.05f, 0.0f, 0.6f));
      head->SetRotation(Euler(0.0f, 160.0f, 0.0f));
      coil = SceneObject::Create("Coil")->transform();
      Ref<SceneObject> controls = SceneObject::Create("Controls");
      targets = controls->AddComponent<CoilTargets>();
      targets->head = head;
      targets->coil = coil;
      targets->band = SceneObject::CreateWith<RectTransform>("Band");
      const auto text = [](const char* name) {
        return SceneObject::CreateWith<RectTransform>(name)->AddComponent<Text>();
      };
      targets->titleText = text("Title");
      targets->offsetText = text("Offset");
      targets->summaryText = text("Summary");
      targets->messageText = text("Message");
      targets->millimetresLabel = text("Mm");
      targets->toneLabel = text("Tone");
    });
    runner.LoadScene("Targets" + std::to_string(visits_));
    Settle();
  }

  // Puts the coil at a pose in the head's frame.
  void PlaceCoil(const Vector3& position, const Quaternion& rotation) {
    const HeadPose world = ToWorld(head->position(), head->rotation(), HeadPose{position, rotation});
    coil->SetPosition(world.position);
    coil->SetRotation(world.rotation);
    runner.Step(2);
  }

  // Lets the backend finish what was asked of it and the answers reach the scene (a read and
  // the read that follows it).
  void Settle() {
    for (int round = 0; round < 3; ++round) {
      auto settled = local_->Services().app->Settle();
      settled.Wait();
      runner.Step(1);
    }
  }

  [[nodiscard]] QuerySnapshot Stored(const ResourcePath& collection) const {
    auto read = CollectionReference(local_->Services().documents, collection).Get();
    read.Wait();
    return read.Result();
  }

  std::filesystem::path folder_;
  std::shared_ptr<LocalBackend> local_;
  std::shared_ptr<FaultPlan> faults = std::make_shared<FaultPlan>();
  HeadlessRunner runner;
  LogCapture log;
  Ref<Transform> head;
  Ref<Transform> coil;
  Ref<CoilTargets> targets;
  int visits_ = 0;
};

const Vector3 kOnScalp{0.03f, 0.095f, 0.01f};
const Quaternion kTilted = Euler(0.0f, 20.0f, -20.0f);

TEST(CoilTargets, AConfirmationCountsOnlyInsideTheGreenRingAndTheToneOnlyOnEnteringIt) {
  CoilTargetsScene scene;
  scene.Open();
  scene.PlaceCoil(kOnScalp, kTilted);
  scene.targets->SaveTarget();
  scene.Settle();
  ASSERT_EQ(scene.targets->targets().size(), 1u);
  EXPECT_EQ(scene.targets->targets()[0].subject, "Treino") << "nothing typed: the training subject";

  scene.targets->ToggleTone();
  const int tonesBefore = Sound::tonesAsked();
  scene.PlaceCoil(kOnScalp + Vector3(0.008f, 0.0f, 0.0f), kTilted);
  scene.targets->NextTarget();
  scene.Settle();
  EXPECT_EQ(scene.targets->ringState(), RingState::Red);
  EXPECT_EQ(scene.targets->titleText->text, "Alvo 1 de 1 · Treino · longe");
  scene.targets->Confirm();
  scene.Settle();
  EXPECT_EQ(scene.targets->messageText->text, "Leve a bobina até o anel verde para confirmar.");
  EXPECT_TRUE(scene.Stored(CoilAttemptsPath(kEmail)).Empty());

  scene.PlaceCoil(kOnScalp + Vector3(0.005f, 0.0f, 0.0f), kTilted);
  EXPECT_EQ(scene.targets->ringState(), RingState::Amber);
  scene.PlaceCoil(kOnScalp + Vector3(0.001f, 0.0f, 0.0f), AngleAxis(2.0f, kTilted * vec3::kUp) * kTilted);
  EXPECT_EQ(scene.targets->ringState(), RingState::Green);
  scene.PlaceCoil(kOnScalp, kTilted);  // still green: no second tone
  EXPECT_EQ(Sound::tonesAsked() - tonesBefore, 1);
  scene.PlaceCoil(kOnScalp + Vector3(0.001f, 0.0f, 0.0f), AngleAxis(2.0f, kTilted * vec3::kUp) * kTilted);
  scene.targets->Confirm();
  scene.Settle();
  const QuerySnapshot attempts = scene.Stored(CoilAttemptsPath(kEmail));
  ASSERT_EQ(attempts.Size(), 1u);
  const auto attempt = AttemptFromFields(attempts.Documents()[0].Id(), attempts.Documents()[0].GetData());
  ASSERT_TRUE(attempt);
  EXPECT_NEAR(attempt->distanceMm, 1.0f, 0.01f);
  EXPECT_NEAR(attempt->twistDegrees, 2.0f, 0.05f);
  EXPECT_EQ(attempt->targetId, scene.targets->targets()[0].id);
  EXPECT_EQ(scene.targets->summaryText->text, "1 tentativa · média 1,0 mm 2,0° · pior 1,0 mm 2,0°");
}

TEST(CoilTargets, TheSubjectsTargetsAndTheAccountsThresholdsComeBackInALaterVisit) {
  CoilTargetsScene scene;
  scene.Open();
  scene.targets->CycleMillimetres();  // 3 → 5 mm
  scene.targets->ToggleTone();
  scene.PlaceCoil(kOnScalp, kTilted);
  scene.targets->SaveTarget();
  scene.Settle();
  scene.PlaceCoil(-kOnScalp, kTilted);
  scene.targets->SaveTarget();
  scene.Settle();
  ASSERT_EQ(scene.Stored(CoilTargetsPath(kEmail)).Size(), 2u);

  scene.Open();
  EXPECT_TRUE(scene.targets->targets().empty()) << "nothing listed before Carregar";
  EXPECT_EQ(scene.targets->millimetresLabel->text, "Limite 5 mm");
  EXPECT_EQ(scene.targets->toneLabel->text, "Som: ligado");
  scene.targets->LoadSubject();
  scene.Settle();
  ASSERT_EQ(scene.targets->targets().size(), 2u);
  EXPECT_EQ(scene.targets->messageText->text, "2 alvos de Treino.");
  // 4 mm off the first target: green within the account's 5 mm.
  scene.PlaceCoil(kOnScalp + Vector3(0.0f, 0.004f, 0.0f), kTilted);
  scene.targets->ChooseTarget(1);
  scene.Settle();
  EXPECT_EQ(scene.targets->ringState(), RingState::Green);

  scene.targets->DeleteTarget();
  scene.Settle();
  EXPECT_EQ(scene.Stored(CoilTargetsPath(kEmail)).Size(), 1u);
  EXPECT_EQ(scene.targets->messageText->text, "Alvo 1 excluído.");

  // A save in a later visit, without Carregar, is numbered after what is stored.
  scene.Open();
  scene.PlaceCoil(kOnScalp, kTilted);
  scene.targets->SaveTarget();
  scene.Settle();
  std::vector<std::int64_t> numbers;
  for (const auto& document : scene.Stored(CoilTargetsPath(kEmail))) numbers.push_back(*document.GetInteger("number"));
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(scene.targets->messageText->text, "Alvo 3 salvo (Treino).");
}

TEST(CoilTargets, AFailedStepOfASaveStoresNothingAndSaysSo) {
  const struct {
    const char* name;
    BackendOperation operation;
    int nth;
  } kSteps[] = {
      {"the read of the subject's targets", BackendOperation::RunQuery, 1},
      {"the read of its attempts", BackendOperation::RunQuery, 2},
      {"the write of the target", BackendOperation::SetDocument, 1},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.name);
    CoilTargetsScene scene;
    scene.Open();
    scene.faults->Fault(step.operation, step.nth, static_cast<int>(DocumentError::Unavailable));
    scene.PlaceCoil(kOnScalp, kTilted);
    scene.targets->SaveTarget();
    scene.Settle();
    EXPECT_EQ(scene.targets->messageText->text, "Não foi possível salvar o alvo.");
    EXPECT_TRUE(scene.targets->targets().empty());
    EXPECT_TRUE(scene.Stored(CoilTargetsPath(kEmail)).Empty());
    EXPECT_TRUE(scene.log.Contains(LogLevel::Error, "cannot be")) << "the failure is logged";
  }
}

}  // namespace
}  // namespace quarvel
