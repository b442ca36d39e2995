/*
 * Registers the empty marker component under its class name, based on Component.
 */
#include "viewer/CanvasReaderControl.h"

#include "platform/reflect/Register.h"

namespace quarvel {
namespace {

const bool kRegistered = reflect::Register<CanvasReaderControl>("CanvasReaderControl").Base<Component>();

}  // namespace
}  // namespace quarvel
