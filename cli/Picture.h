// What the picture commands share: the options of the view (size, samples,
// zoom, pan, background, kinematics), their checks, and the drawing of one
// frame of the mechanism into an image exactly as the window's view shows it.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "GearScene.h"
#include "PartPlaces.h"
#include "Readout.h"
#include "ViewOverlay.h"
#include "ImageFiles.h"
#include "OffscreenRenderer.h"

namespace cli {

/// The window's view size, which is the default picture size.
constexpr int kDefaultWidth = 1469;
constexpr int kDefaultHeight = 439;
/// The largest picture side.
constexpr int kMaxSide = 16384;

struct TPictureOptions {
  gear::TDesign Design;  ///< the built-in one unless --design names a file
  int Width = kDefaultWidth;
  int Height = kDefaultHeight;
  int Samples = 4;
  gear::TKinematics Kinematics = gear::TKinematics::Approximate;
  bool Transparent = false;
  bool Fit = false;  ///< View is the one that fits the whole gear (TGearScene::DrawnExtent)
  bool Labels = false;  ///< each part's name beside it, as the window's key L shows them
  bool Readout = false;  ///< the readout panel in the top left corner, as the window's key I shows it
  /// The crank's speed the readout gives, degrees a second: 0 for a still
  /// picture, the animation's for frames.
  double ReadoutDegreesPerSecond = 0;
  TViewState View;  ///< Scale = gear::kStartScale × zoom; pan in normalised device units
  /// The view is drawn at Width × Height, and an odd side of the image then
  /// grows by one: its last column or row again (the background, where the
  /// gear does not reach the edge). For video, whose players expect even
  /// sides.
  bool EvenSize = false;

  int ImageWidth() const { return EvenSize ? Width + Width % 2 : Width; }
  int ImageHeight() const { return EvenSize ? Height + Height % 2 : Height; }
};

/// Makes Options give an image of even sides (EvenSize). Returns the line
/// for standard error that says so when a side was odd, else "";
/// Command ("frames") and What ("a WebM video") name them in it.
std::string PadToEven(TPictureOptions& Options, const std::string& Command, const std::string& What);

/// The flags as given, before they are checked.
struct TPictureFlags {
  std::string Size;
  int Samples = 4;
  std::string Kinematics;  ///< empty: as the design allows (see PictureKinematics)
  std::string Design;      ///< --design FILE; empty for the built-in design
  std::string Background = "gradient";
  double Zoom = 1;
  std::string Pan;
  bool Fit = false;
  bool Labels = false;
  bool Readout = false;
  CLI::Option* ZoomOption = nullptr;
  /// Adds --size, --samples, --kinematics, --design, and with View also
  /// --zoom, --pan, --fit, --background, --labels and --readout.
  void Add(CLI::App& Command, bool View);
  /// Checks the values, then reads the design; throws TUsageError naming
  /// the flag, TFailure for a design that cannot be read or assembled.
  TPictureOptions Check() const;
};

/// Draws frames of the mechanism offscreen, each into an image with rows top
/// down. The context is made in the constructor and stays current in the
/// thread that made it.
/// Bytes of the offscreen buffers for a picture of Width × Height pixels at
/// Samples samples: colour and depth for every sample, the single-sample
/// buffer that the samples resolve into, and the upright copy read back.
double BufferBytes(int Width, int Height, int Samples);

/// Bytes as "12.3 GB", for messages.
std::string Gigabytes(double Bytes);

class TPictureRenderer {
 public:
  /// Throws TFailure when there is no GL driver or (with Readout) the
  /// analysis cannot take the gear, TUsageError when the driver does not
  /// offer the samples asked for.
  explicit TPictureRenderer(const TPictureOptions& Options);
  ~TPictureRenderer();
  /// One frame at State. Throws TFailure where exact kinematics cannot
  /// assemble the gear.
  void Draw(const TGearState& State, render::TImage& Out);
  /// The names as the last Draw laid them out (with Labels).
  const overlay::TLabelLayout& LastLabels() const { return FLabels; }
  /// The view drawn: the options' own, or with Fit the one that fits the gear.
  const TViewState& View() const { return FOptions.View; }

 private:
  TPictureOptions FOptions;
  render::TOffscreenRenderer FRenderer;
  std::unique_ptr<TGearScene> FScene;
  std::unique_ptr<overlay::TViewOverlay> FOverlay;     // with Labels or Readout
  std::unique_ptr<analysis::TReadoutSource> FReadout;  // with Readout
  analysis::TReadout FReadoutLines;
  parts::TPartPlaces FPlaces;
  overlay::TLabelLayout FLabels;
};


}  // namespace cli
