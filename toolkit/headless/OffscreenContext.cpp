// OSMesa-backed offscreen OpenGL context.
#include "OffscreenContext.h"

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>

namespace tk {

TOffscreenContext::TOffscreenContext(int Width, int Height, int DepthBits)
    : FWidth(std::max(Width, 1)), FHeight(std::max(Height, 1)) {
  FContext = OSMesaCreateContextExt(OSMESA_RGBA, DepthBits, 0, 0, nullptr);
  FBuffer.assign(static_cast<std::size_t>(FWidth) * FHeight * 4, 0);
  if (FContext && !MakeCurrent()) {
    OSMesaDestroyContext(static_cast<OSMesaContext>(FContext));
    FContext = nullptr;
  }
}

TOffscreenContext::~TOffscreenContext() {
  if (!FContext) return;
  // OSMesa crashes when a context is destroyed with immediate-mode vertices
  // still queued; finish them first while the context is current.
  if (OSMesaGetCurrentContext() == static_cast<OSMesaContext>(FContext)) glFinish();
  OSMesaDestroyContext(static_cast<OSMesaContext>(FContext));
}

bool TOffscreenContext::MakeCurrent() {
  if (!FContext) return false;
  return OSMesaMakeCurrent(static_cast<OSMesaContext>(FContext), FBuffer.data(), GL_UNSIGNED_BYTE,
                           FWidth, FHeight) == GL_TRUE;
}

bool TOffscreenContext::Resize(int Width, int Height) {
  FWidth = std::max(Width, 1);
  FHeight = std::max(Height, 1);
  FBuffer.assign(static_cast<std::size_t>(FWidth) * FHeight * 4, 0);
  return MakeCurrent();
}

const std::uint8_t* TOffscreenContext::Pixel(int X, int Y) const {
  return FBuffer.data() + (static_cast<std::size_t>(Y) * FWidth + X) * 4;
}

}  // namespace tk
