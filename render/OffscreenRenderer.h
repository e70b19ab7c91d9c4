// An OpenGL context without a display: EGL on Mesa's surfaceless platform,
// a compatibility-profile context drawing into framebuffer objects, and the
// read-back of what was drawn. The one offscreen path of the program: the
// headless toolkit backend, the offscreen tests, the benchmarks and the
// render and frames commands all draw through it. Needs no X server.
//
// Drawing goes into a colour and depth renderbuffer pair with the chosen
// number of samples. Present() resolves a multisampled buffer into a
// single-sample one (reading a multisampled buffer directly gives nothing
// useful) and leaves that bound for glReadPixels.
//
// A window's framebuffer is upside down against a framebuffer object: the
// driver draws a window with its y axis flipped, and with multisampling the
// sample pattern, and so every antialiased edge, comes out mirrored. With
// FlipLikeWindow the context draws the same way (glClipControl with the
// origin at the upper left), so that its frames equal a window's; Present()
// then blits the picture the right way up again for glReadPixels, and
// ReadTopDown() reads the flipped buffer directly in top-down row order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct TRendererOptions {
  int Width = 1;
  int Height = 1;
  int Samples = 1;            ///< samples per pixel; 1 (or 0) is none
  int DepthBits = 24;         ///< 0, 16, 24 or 32
  bool FlipLikeWindow = false;
};

class TOffscreenRenderer {
 public:
  /// Creates the context and its buffers and makes it current. Valid() tells
  /// whether that worked and Error() why not.
  explicit TOffscreenRenderer(const TRendererOptions& Options);
  /// A single-sample, unflipped buffer of Width × Height with a depth buffer.
  TOffscreenRenderer(int Width, int Height, int DepthBits = 24);
  ~TOffscreenRenderer();
  TOffscreenRenderer(const TOffscreenRenderer&) = delete;
  TOffscreenRenderer& operator=(const TOffscreenRenderer&) = delete;

  bool Valid() const { return FContext != nullptr && FError.empty(); }
  const std::string& Error() const { return FError; }

  /// Makes the context current in this thread with its drawing buffer bound.
  bool MakeCurrent();
  /// Releases the context from this thread (another thread may then take it).
  void Release();
  /// Gives the buffers a new size (at least 1 × 1) and makes the context current.
  bool Resize(int Width, int Height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  /// Samples per pixel of the drawing buffer as the driver made it (1: none).
  int Samples() const { return FSamples; }
  bool Flipped() const { return FFlip; }

  /// Finishes the frame: resolves the samples, turns a flipped picture the
  /// right way up, binds the result for reading and waits for GL.
  void Present();
  /// Present(), then copies the picture into Buffer(): rows bottom up as GL
  /// counts them, 4 bytes (RGBA) per pixel.
  void ReadBack();
  /// Present(), then the picture with its rows top down (as image files
  /// store them), 4 bytes (RGBA) per pixel, into Out.
  void ReadTopDown(std::vector<std::uint8_t>& Out);
  /// Tells that the buffer was drawn into without Present(): the next
  /// Buffer() or Pixel() reads it back again.
  void Touch() { FStale = true; }
  /// The picture as ReadBack() gives it; reads it back first when a frame
  /// was presented since (which makes this context current).
  const std::vector<std::uint8_t>& Buffer() const;
  /// RGBA of the pixel (X, Y), Y from the bottom row, of Buffer().
  const std::uint8_t* Pixel(int X, int Y) const;

  /// Whether an offscreen context can be made at all on this machine; when
  /// not, Why says what failed.
  static bool Available(std::string* Why = nullptr);
  /// The sample counts among 1, 2, 4, 8 and 16 that the driver gives exactly.
  /// Needs no current context; creates and drops a small one.
  static std::vector<int> OfferedSamples();

 private:
  void* FContext = nullptr;  // EGLContext
  int FWidth = 1, FHeight = 1;
  int FWantedSamples = 1, FSamples = 1, FDepthBits = 24;
  bool FFlip = false;
  unsigned FDrawFbo = 0, FColour = 0, FDepth = 0;  // the buffer drawn into
  unsigned FResolveFbo = 0, FResolveColour = 0;    // single sample, when drawing is not
  unsigned FUprightFbo = 0, FUprightColour = 0;    // the flipped picture turned upright
  std::string FError;
  mutable std::vector<std::uint8_t> FBuffer;
  mutable bool FStale = true;  // a frame was presented after the last read-back

  bool CreateBuffers();
  void DeleteBuffers();
  unsigned ReadFbo() const;
};

}  // namespace render
