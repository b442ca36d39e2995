/*
 * Registers the empty marker component under its class name, based on Component.
 */
#include "viewer/ImageTargetInformation.h"

#include "platform/reflect/Register.h"

namespace quarvel {
namespace {

const bool kRegistered = reflect::Register<ImageTargetInformation>("ImageTargetInformation").Base<Component>();

}  // namespace
}  // namespace quarvel
