// Entries of the render components, enums and assets in the type registry, so scenes author
// cameras, meshes, renderers and lines.
#include "platform/reflect/Register.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderAssets.h"

namespace quarvel {
namespace {

// The entries are made as a side effect of initialising these constants, from top to bottom within
// this file, so nothing has to call them. The && runs the second enum's registration only if the
// first succeeded. The material kind names are the same ones RenderAssets::ParseMaterial accepts,
// so a new kind has to be added in both places.
const bool kEnumsRegistered =
    reflect::RegisterEnum<CameraClearFlags>({{"Skybox", CameraClearFlags::Skybox},
                                             {"SolidColor", CameraClearFlags::SolidColor},
                                             {"Depth", CameraClearFlags::Depth},
                                             {"Nothing", CameraClearFlags::Nothing}}) &&
    reflect::RegisterEnum<MaterialKind>({{"Opaque", MaterialKind::Opaque},
                                         {"Transparent", MaterialKind::Transparent},
                                         {"VertexColor", MaterialKind::VertexColor},
                                         {"XRay", MaterialKind::XRay},
                                         {"TransparentVertexColor", MaterialKind::TransparentVertexColor}});

// Each string is the key authored in scenes and each member pointer the place its value goes.
// Renaming a member therefore leaves scenes alone, while changing a string breaks those that use
// it.
const bool kCameraRegistered = reflect::Register<Camera>("Camera")
                                   .Base<Component>()
                                   .Field("rect", &Camera::rect)
                                   .Field("orthographic", &Camera::orthographic)
                                   .Field("orthographicSize", &Camera::orthographicSize)
                                   .Field("fieldOfView", &Camera::fieldOfView)
                                   .Field("nearClipPlane", &Camera::nearClipPlane)
                                   .Field("farClipPlane", &Camera::farClipPlane)
                                   .Field("depth", &Camera::depth)
                                   .Field("clearFlags", &Camera::clearFlags)
                                   .Field("backgroundColor", &Camera::backgroundColor)
                                   .Field("backgroundTexture", &Camera::backgroundTexture)
                                   .Field("cullingMask", &Camera::cullingMask);

// The key is "materials" though the member is sharedMaterials. List order matters:
// RenderSystem::BuildFrame gives entry 0 to sub-mesh 0, entry 1 to sub-mesh 1, and repeats the
// last entry for any sub-meshes left over.
const bool kRendererRegistered =
    reflect::Register<Renderer>("Renderer").Base<Component>().Field("materials", &Renderer::sharedMaterials);

// Adds no field of its own; the material list comes through the Renderer base, whose entry is made
// just above.
const bool kMeshRendererRegistered = reflect::Register<MeshRenderer>("MeshRenderer").Base<Renderer>();

// An object whose filter has no mesh is passed over when the frame is built.
const bool kMeshFilterRegistered =
    reflect::Register<MeshFilter>("MeshFilter").Base<Component>().Field("mesh", &MeshFilter::sharedMesh);

// The drawn width is the authored width times widthMultiplier: a startWidth of 0.2 with a
// multiplier of 0.5 draws 0.1. The positions count as object space unless useWorldSpace is set.
const bool kLineRendererRegistered = reflect::Register<LineRenderer>("LineRenderer")
                                         .Base<Renderer>()
                                         .Field("useWorldSpace", &LineRenderer::useWorldSpace)
                                         .Field("loop", &LineRenderer::loop)
                                         .Field("startWidth", &LineRenderer::startWidth)
                                         .Field("endWidth", &LineRenderer::endWidth)
                                         .Field("widthMultiplier", &LineRenderer::widthMultiplier)
                                         .Field("startColor", &LineRenderer::startColor)
                                         .Field("endColor", &LineRenderer::endColor)
                                         .Field("positions", &LineRenderer::positions);

// The member defaults, centre 0 and radius 0.5, fit the built-in sphere mesh.
const bool kSphereColliderRegistered = reflect::Register<SphereCollider>("SphereCollider")
                                           .Base<Component>()
                                           .Field("center", &SphereCollider::center)
                                           .Field("radius", &SphereCollider::radius)
                                           .Field("isTrigger", &SphereCollider::isTrigger);

// The lambdas put off loading until a name is resolved. Nothing is read during static
// initialisation, when the engine options that give the assets root may not be set yet.
const bool kAssetsRegistered =
    reflect::RegisterAssetResolver<Material>(
        "materials", [](const std::string& name) { return RenderAssets::LoadMaterial(name); }) &&
    reflect::RegisterAssetResolver<Texture2D>(
        "images", [](const std::string& name) { return RenderAssets::LoadTexture(name); }) &&
    reflect::RegisterAssetResolver<Mesh>("meshes",
                                         [](const std::string& name) { return RenderAssets::LoadMesh(name); });

}  // namespace
}  // namespace quarvel
