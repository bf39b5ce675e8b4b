// The embedded pictures, each at the size the editor shows it at 100 % and at twice that.

#include "BinaryData.h"
#include "plugin/GarvoLookAndFeel.h"

namespace
{
juce::Image decodePicture(const void* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}
} // namespace

bool GarvoLookAndFeel::wantsDoubleResolution(const juce::Graphics& g)
{
    // A scale a rounding error away from 1 still draws one to one.
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.001f;
}

const juce::Image& GarvoLookAndFeel::knobFilmstrip(bool large, bool doubleResolution)
{
    // Each decoded when first drawn: a session at one scale never holds the other pictures.
    if (large && doubleResolution)
    {
        static const juce::Image strip =
            decodePicture(BinaryData::knob_large_2x_png, BinaryData::knob_large_2x_pngSize);
        return strip;
    }
    if (large)
    {
        static const juce::Image strip = decodePicture(BinaryData::knob_large_png, BinaryData::knob_large_pngSize);
        return strip;
    }
    if (doubleResolution)
    {
        static const juce::Image strip =
            decodePicture(BinaryData::knob_small_2x_png, BinaryData::knob_small_2x_pngSize);
        return strip;
    }
    static const juce::Image strip = decodePicture(BinaryData::knob_small_png, BinaryData::knob_small_pngSize);
    return strip;
}

const juce::Image& GarvoLookAndFeel::wordmark(bool doubleResolution)
{
    if (doubleResolution)
    {
        static const juce::Image picture =
            decodePicture(BinaryData::garvologo_2x_png, BinaryData::garvologo_2x_pngSize);
        return picture;
    }
    static const juce::Image picture = decodePicture(BinaryData::garvologo_png, BinaryData::garvologo_pngSize);
    return picture;
}
