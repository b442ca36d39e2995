/*
 * Switches the inherited guide view to its 2D mode at start and registers the class with
 * ModelTargetBehaviour as base.
 */
#include "viewer/ModelTargetController.h"

#include "platform/reflect/Register.h"

namespace quarvel {

void ModelTargetController::Start() { SetGuideViewDisplayMode(GuideViewDisplayMode::GuideView2D); }

namespace {

const bool kRegistered = reflect::Register<ModelTargetController>("ModelTargetController").Base<ModelTargetBehaviour>();

}  // namespace

}  // namespace quarvel
