/*
 * Registers the empty marker component under its class name, based on Component.
 */
#include "viewer/ModelParent.h"

#include "platform/reflect/Register.h"

namespace quarvel {
namespace {

const bool kRegistered = reflect::Register<ModelParent>("ModelParent").Base<Component>();

}  // namespace
}  // namespace quarvel
