// The view options and the offscreen drawing of a frame.
#include "Picture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DesignOption.h"
#include "PlaneGeometry.h"
#include "Ranges.h"
#include "Printable.h"

namespace cli {

void TPictureFlags::Add(CLI::App& Command, bool View) {
  Command.add_option("--size", Size, "Picture size WIDTHxHEIGHT in pixels (default 1469x439, "
                                     "the window's view; at most 16384 a side)")
      ->type_name("WxH");
  Command.add_option("--samples", Samples,
                     "Samples per pixel for antialiasing: 1, 2, 4 or 8 as the driver offers "
                     "them (default 4, as the window)")
      ->type_name("N");
  Command.add_option("--kinematics", Kinematics, kPictureKinematicsHelp)
      ->type_name("exact|approximate");
  AddDesignOption(&Command, Design);
  if (!View) return;
  ZoomOption = Command.add_option("--zoom", Zoom,
                     "Zoom: a multiple of the window's opening scale of " + HelpNumber(gear::kStartScale) +
                         " view units per millimetre (default 1; the mouse wheel changes it by " +
                         HelpNumber(gear::kZoomPerNotch) + " a notch)")
      ->type_name("Z");
  Command.add_option("--pan", Pan,
                     "Pan X,Y in view units, where the view is 2 units high (default 0,0; "
                     "dragging the window's view moves it by " + HelpNumber(gear::kPanPerPixel) + " a pixel)")
      ->type_name("X,Y");
  Command.add_flag("--fit", Fit,
                   "Zoom and pan so that the whole gear, as it moves, fills the picture with a small "
                   "margin, as the window's key F does (instead of --zoom and --pan)");
  Command.add_option("--background", Background,
                     "gradient: the window's background (default); transparent: none")
      ->type_name("gradient|transparent");
  Command.add_flag("--labels", Labels,
                   "Each part's name beside it, as the window's key L shows them");
  Command.add_flag("--readout", Readout,
                   "The crank angle, the reverser's position, direction and cut-off, the speed and what each port "
                   "does, in the top left corner, as the window's key I shows them");
}

TPictureOptions TPictureFlags::Check() const {
  TPictureOptions o;
  if (!Size.empty()) ParseSize(Size, kMaxSide, o.Width, o.Height);
  if (Samples != 1 && Samples != 2 && Samples != 4 && Samples != 8)
    throw TUsageError("--samples: " + std::to_string(Samples) + " is not 1, 2, 4 or 8");
  o.Samples = Samples;
  if (!Kinematics.empty()) ParseKinematics(Kinematics);  // a bad name before the file is read
  if (Background == "transparent")
    o.Transparent = true;
  else if (Background != "gradient")
    throw TUsageError("--background: " + gear::Quoted(Background) + " is neither gradient nor transparent");
  if (!(Zoom >= 1e-6 && Zoom <= 1e6))
    throw TUsageError("--zoom: must be a number from 0.000001 to 1000000");
  o.View.Scale = static_cast<float>(static_cast<double>(gear::kStartScale) * Zoom);
  if (Fit && ((ZoomOption && ZoomOption->count() > 0) || !Pan.empty()))
    throw TUsageError("--fit: sets the zoom and the pan itself; give --fit or --zoom and --pan");
  o.Fit = Fit;
  o.Labels = Labels;
  o.Readout = Readout;
  if (!Pan.empty()) {
    const std::vector<double> pan = ParseNumberList(Pan, "--pan");
    if (pan.size() != 2 || Pan.find(':') != std::string::npos)
      throw TUsageError("--pan: " + gear::Quoted(Pan) + " is not X,Y");
    for (double v : pan)
      if (!(std::fabs(v) <= 1e6)) throw TUsageError("--pan: each value must be within ±1000000");
    o.View.PanX = static_cast<float>(pan[0]);
    o.View.PanY = static_cast<float>(pan[1]);
  }
  o.Design = LoadDesignOption(Design);
  o.Kinematics = PictureKinematics(Kinematics, o.Design);
  return o;
}

std::string PadToEven(TPictureOptions& Options, const std::string& Command, const std::string& What) {
  Options.EvenSize = true;
  if (Options.ImageWidth() == Options.Width && Options.ImageHeight() == Options.Height) return "";
  const bool column = Options.ImageWidth() != Options.Width, row = Options.ImageHeight() != Options.Height;
  return "valvegear: " + Command + ": " + What + " is " + std::to_string(Options.ImageWidth()) + "x" +
         std::to_string(Options.ImageHeight()) + ", not " + std::to_string(Options.Width) + "x" +
         std::to_string(Options.Height) + ": players expect even sides, so the picture's last " +
         (column && row ? "column and row come" : column ? "column comes" : "row comes") +
         " twice\n";
}

double BufferBytes(int Width, int Height, int Samples) {
  const double pixels = static_cast<double>(Width) * Height;
  return pixels * (Samples * (4.0 + 4.0) + (Samples > 1 ? 4.0 : 0.0) + 4.0);
}

std::string Gigabytes(double Bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", Bytes / 1e9);
  return text;
}

namespace {

render::TRendererOptions RendererOptions(const TPictureOptions& o) {
  render::TRendererOptions r;
  r.Width = o.Width;
  r.Height = o.Height;
  r.Samples = o.Samples;
  r.DepthBits = 24;
  r.FlipLikeWindow = true;  // the window's framebuffer, sample pattern and all
  return r;
}

/// Widens Image (rows top down) to Width × Height, at most a column and a
/// row more, each a copy of the last one.
void RepeatLastColumnAndRow(render::TImage& Image, int Width, int Height) {
  if (Width == Image.Width && Height == Image.Height) return;
  const std::size_t from = static_cast<std::size_t>(Image.Width) * 4, to = static_cast<std::size_t>(Width) * 4;
  std::vector<std::uint8_t> wide(to * static_cast<std::size_t>(Height));
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* src = Image.Rgba.data() + from * static_cast<std::size_t>(std::min(y, Image.Height - 1));
    std::uint8_t* dst = wide.data() + to * static_cast<std::size_t>(y);
    std::copy(src, src + from, dst);
    for (std::size_t x = from; x < to; x += 4) std::copy(src + from - 4, src + from, dst + x);
  }
  Image.Rgba.swap(wide);
  Image.Width = Width;
  Image.Height = Height;
}

}  // namespace

TPictureRenderer::TPictureRenderer(const TPictureOptions& Options)
    : FOptions(Options), FRenderer(RendererOptions(Options)) {
  if (!FRenderer.Valid() || FRenderer.Samples() != Options.Samples) {
    std::string why;
    if (!render::TOffscreenRenderer::Available(&why))
      throw TFailure("no OpenGL driver for drawing without a display: " + why);
    const std::string error = FRenderer.Error();
    const std::vector<int> offered = render::TOffscreenRenderer::OfferedSamples();
    // No count at all works when even a tiny buffer fails (too little
    // memory, a broken driver): that failure is the news, not the samples.
    if (!offered.empty() && std::find(offered.begin(), offered.end(), Options.Samples) == offered.end())
      throw SamplesNotOffered(Options.Samples, offered);
    std::string failed = error.empty() ? "cannot draw offscreen" : error;
    if (!offered.empty())
      failed += "; the buffers take " + Gigabytes(BufferBytes(Options.Width, Options.Height, Options.Samples)) +
             (Options.Samples > 1
                  ? ", --samples 1 takes " + Gigabytes(BufferBytes(Options.Width, Options.Height, 1))
                  : std::string());
    throw TFailure(failed);
  }
  try {
    FScene = std::make_unique<TGearScene>(Options.Design, Options.Kinematics);
  } catch (const std::invalid_argument& e) {
    throw TFailure(e.what());
  }
  FScene->SetSlotEdges(Options.Transparent);
  if (Options.Readout) {
    try {
      FReadout = std::make_unique<analysis::TReadoutSource>(Options.Design, Options.Kinematics);
    } catch (const std::exception& e) {
      throw TFailure(std::string("--readout: ") + e.what());
    }
  }
  if (Options.Labels || Options.Readout) {
    FOverlay = std::make_unique<overlay::TViewOverlay>();
    FOverlay->SetViewHeight(Options.Height);
  }
  if (Options.Fit) FOptions.View = gear::FitView(FScene->DrawnExtent(), Options.Width, Options.Height);
  TGearScene::SetView(Options.Width, Options.Height, FOptions.View);
}

TPictureRenderer::~TPictureRenderer() {
  // The wheel deletes its display list, which needs the context.
  FRenderer.MakeCurrent();
  FOverlay.reset();
  FScene.reset();
}

void TPictureRenderer::Draw(const TGearState& State, render::TImage& Out) {
  FRenderer.MakeCurrent();
  try {
    FScene->DrawFrame(State);
  } catch (const gear::TAssemblyError& e) {
    throw TFailure(e.what());
  }
  if (FOptions.Transparent) {
    // Everything nearer than the background stays; the background, drawn at
    // depth 0.999 behind every part, gives way to transparent black sample
    // by sample, so that edges keep their antialiased coverage.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDepthFunc(GL_LESS);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0);
    glVertex3f(-1, -1, 0.998f);
    glVertex3f(1, -1, 0.998f);
    glVertex3f(1, 1, 0.998f);
    glVertex3f(-1, 1, 0.998f);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  if (FReadout) FReadout->Fill(State.CrankAngle, State.Position, FOptions.ReadoutDegreesPerSecond, FReadoutLines);
  if (FOptions.Labels) {
    FScene->PlaceParts(State.CrankAngle, FPlaces);
    const overlay::TLabelBox panel = overlay::PanelBox(FOverlay->Text(), FReadoutLines.Lines, FReadoutLines.Count);
    overlay::LayOutLabels(FPlaces, FOptions.Width, FOptions.Height, FOptions.View, FOverlay->Text(), FLabels,
                          FReadout ? &panel : nullptr);
    FOverlay->DrawLabels(FLabels, FOptions.Width, FOptions.Height);
  }
  if (FReadout) FOverlay->DrawPanel(FReadoutLines.Lines, FReadoutLines.Count, FOptions.Width, FOptions.Height);
  Out.Width = FOptions.Width;
  Out.Height = FOptions.Height;
  Out.HasAlpha = FOptions.Transparent;
  FRenderer.ReadTopDown(Out.Rgba);
  if (FOptions.Transparent) {
    // The resolve averaged premultiplied colours (transparent samples count
    // as black); image files store them straight.
    for (std::size_t i = 0; i < Out.Rgba.size(); i += 4) {
      const unsigned a = Out.Rgba[i + 3];
      if (a == 0 || a == 255) continue;
      for (int c = 0; c < 3; ++c)
        Out.Rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (Out.Rgba[i + c] * 255u + a / 2) / a));
    }
  }
  if (FOptions.EvenSize) RepeatLastColumnAndRow(Out, FOptions.ImageWidth(), FOptions.ImageHeight());
}


}  // namespace cli
