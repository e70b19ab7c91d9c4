// How many threads Mesa's software renderer (llvmpipe) rasterises with, when
// the user has not said: by default it starts one per core, and on a machine
// with many cores most of them spend a frame of this program waiting, at a
// cost in processor time of two or three times the drawing itself. The
// program asks for as many as its frames need instead, from the size of the
// view and its samples per pixel, never more than the cores it may run on.
//
// The count is read once, when Mesa sets up its screen: ApplyRendererThreads
// must run before the first GLX call that loads the driver. It changes nothing
// with a hardware driver, which does not read the variable.
#pragma once

namespace tk::gtkbackend {

/// The environment variable llvmpipe reads its thread count from.
inline constexpr const char* kRendererThreadsVariable = "LP_NUM_THREADS";

/// Samples (pixels times samples per pixel) one renderer thread rasterises
/// within a comfortable part of the 20 ms frame; measured in
/// docs/performance.md.
inline constexpr long kSamplesPerRendererThread = 1500000;
/// Up to this many samples the drawing thread rasterises alone: with no
/// thread to hand tiles to and wait for, it draws the view's frames at 4
/// samples in 9-14 ms at half the processor time of two or three threads.
inline constexpr long kSamplesWithoutRendererThreads = 2 * kSamplesPerRendererThread;

/// The thread count for frames of Width x Height pixels with `Samples`
/// samples each on `Cores` cores: 0 (the drawing thread rasterises itself)
/// up to kSamplesWithoutRendererThreads, else one per
/// kSamplesPerRendererThread, at most `Cores`. Sizes and counts below 1
/// count as 1.
int ChooseRendererThreads(int Width, int Height, int Samples, int Cores);

/// The cores this process may run on (its CPU affinity), at least 1.
int UsableCores();

/// Sets LP_NUM_THREADS from ChooseRendererThreads on the usable cores unless
/// it is set already: a user's value, whatever it is, is left to Mesa.
void ApplyRendererThreads(int Width, int Height, int Samples);

}  // namespace tk::gtkbackend
