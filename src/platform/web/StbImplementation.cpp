// The web build compiles stb's image reader and PNG writer from the libstb-dev headers here;
// the desktop links Debian's compiled libstb.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
