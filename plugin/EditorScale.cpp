/*
 * Converts between editor sizes and zooms, builds the transform that draws the fixed layout at a
 * given size, and keeps the zoom in a state tree. Reading and writing the tree both go through
 * validZoom, so a stored zoom always lies between 75 % and 200 %.
 */
#include "plugin/EditorScale.h"

#include <algorithm>
#include <cmath>

namespace garvo::editorScale
{
namespace
{
// Zooms closer than this are the same size on any screen: 0.01 % of 2440 pixels is a quarter pixel.
constexpr double kSameZoom = 1.0e-4;
} // namespace

std::optional<double> validZoom(double zoom) noexcept
{
    if (!std::isfinite(zoom) || zoom <= 0.0)
        return std::nullopt;
    return std::clamp(zoom, kMinimumZoom, kMaximumZoom);
}

double zoomForSize(int width, int height) noexcept
{
    return std::max(0.0,
                    std::min(static_cast<double>(width) / kLayoutWidth, static_cast<double>(height) / kLayoutHeight));
}

juce::Point<int> sizeForZoom(double zoom) noexcept
{
    return {static_cast<int>(std::lround(kLayoutWidth * zoom)), static_cast<int>(std::lround(kLayoutHeight * zoom))};
}

// Example: 1830 x 760 gives zoom min(1.5, 1.0) = 1; the 610 spare pixels of width become a
// 305-pixel left margin, and there is no top margin.
juce::AffineTransform layoutTransform(int width, int height) noexcept
{
    const auto zoom = zoomForSize(width, height);
    const auto marginX = std::floor((width - kLayoutWidth * zoom) / 2.0);
    const auto marginY = std::floor((height - kLayoutHeight * zoom) / 2.0);
    return juce::AffineTransform::scale(static_cast<float>(zoom))
        .translated(static_cast<float>(std::max(marginX, 0.0)), static_cast<float>(std::max(marginY, 0.0)));
}

double zoomIn(const juce::ValueTree& state)
{
    const auto& saved = state.getProperty(kZoomProperty);
    if (!saved.isDouble() && !saved.isInt())
        return 1.0;
    return validZoom(static_cast<double>(saved)).value_or(1.0);
}

void storeZoom(juce::ValueTree& state, double zoom)
{
    const auto valid = validZoom(zoom).value_or(1.0);
    // An unusable zoom counts as 100 % and removes the property; a zoom within kSameZoom of the
    // stored one is not written again.
    if (std::abs(valid - 1.0) < kSameZoom)
        state.removeProperty(kZoomProperty, nullptr);
    else if (std::abs(zoomIn(state) - valid) >= kSameZoom)
        state.setProperty(kZoomProperty, valid, nullptr);
}
} // namespace garvo::editorScale
