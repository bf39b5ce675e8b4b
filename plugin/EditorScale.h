#pragma once

#include <array>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <optional>

// The editor is laid out once, at 1220 x 760, and shown scaled as a whole: at the size the user
// dragged the window to or chose in the header's zoom menu, from 75 % to 200 %. Everything in it
// is drawn through that one transform, so vectors and text stay sharp at every size. The zoom is
// saved with the plug-in's state, as a property of the state tree that is left out at 100 %.
namespace garvo::editorScale
{
inline constexpr int kLayoutWidth = 1220;
inline constexpr int kLayoutHeight = 760;
inline constexpr double kMinimumZoom = 0.75;
inline constexpr double kMaximumZoom = 2.0;
// The header's zoom menu, in per cent.
inline constexpr std::array<int, 5> kZoomChoices{75, 100, 125, 150, 200};
// The state tree's property that holds the zoom.
inline constexpr const char* kZoomProperty = "editorZoom";

// Any thread. A zoom as a saved state or a host gives it: clamped to 75 % to 200 %; nothing for
// a value that cannot be a zoom at all (not above zero, infinite, not a number).
[[nodiscard]] std::optional<double> validZoom(double zoom) noexcept;

// Any thread. How far an editor of this size scales the layout: the largest zoom at which the
// whole layout fits, so a size off the aspect ratio leaves a margin instead of cutting anything.
[[nodiscard]] double zoomForSize(int width, int height) noexcept;
// Any thread. The editor size that shows the layout at this zoom.
[[nodiscard]] juce::Point<int> sizeForZoom(double zoom) noexcept;
// Any thread. Places the layout in an editor of this size: scaled by `zoomForSize`, centred in
// the margin a size off the aspect ratio leaves, on whole pixels.
[[nodiscard]] juce::AffineTransform layoutTransform(int width, int height) noexcept;

// The zoom a state tree holds, 100 % when it holds none (or none that can be used). The editor
// reads it on the message thread; a state save reads it on whatever thread the host saves from,
// as it reads the rest of the tree.
[[nodiscard]] double zoomIn(const juce::ValueTree& state);
// Message thread (the editor, after every resize). Keeps the zoom in the state tree; at 100 % the
// tree holds none, so a state saved at the standard size is the same as one from before the
// editor could zoom.
void storeZoom(juce::ValueTree& state, double zoom);
} // namespace garvo::editorScale
