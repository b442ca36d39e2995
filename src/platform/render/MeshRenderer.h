// MeshRenderer: draws the mesh of the object's MeshFilter with its materials.
#pragma once

#include "platform/render/Renderer.h"

namespace quarvel {

class MeshRenderer : public Renderer {};

}  // namespace quarvel
