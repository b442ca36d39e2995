#include "platform/ui/Sprite.h"

#include "platform/reflect/Register.h"

namespace quarvel {

// "@images/NAME" in scenes names the picture assets/images/NAME; the renderer decodes it on
// first draw.
const bool kSpriteResolverRegistered = reflect::RegisterAssetResolver<Sprite>(
    "images", [](const std::string& name) -> Result<Ref<Sprite>> { return Sprite::FromFile("images/" + name); });

}  // namespace quarvel
