/*
 * Registers the component with reflection under its own name, with index as a field.
 */
#include "viewer/TargetModel.h"

#include "platform/reflect/Register.h"

namespace quarvel {
namespace {

const bool kRegistered =
    reflect::Register<TargetModel>("TargetModel").Base<Component>().Field("index", &TargetModel::index);

}  // namespace
}  // namespace quarvel
