// The editor's size, zoom and layout, and the painting of what lies between its controls.

#include "plugin/GarvoPaint.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace
{
using GarvoColours::withAlphaByte;

// The header band's texts, in layout coordinates.
constexpr int kHeaderTextTop = 14;
// "GROOVE ENGINE" ends this far left of the zoom menu.
constexpr int kTaglineGap = 14;
constexpr int kTaglineWidth = 220;

int logoHeight()
{
    return std::max(std::min(GarvoRhythmEditor::kInitialHeight, GarvoRhythmEditor::kHeaderHeight) - 28, 0);
}

juce::Rectangle<int> taglineArea()
{
    const auto right = GarvoRhythmEditor::kZoomSelectorArea.getX() - kTaglineGap;
    return {right - kTaglineWidth, kHeaderTextTop, kTaglineWidth, logoHeight()};
}
} // namespace

void GarvoRhythmEditor::setZoom(double zoom)
{
    const auto size = garvo::editorScale::sizeForZoom(garvo::editorScale::validZoom(zoom).value_or(1.0));
    setSize(size.x, size.y);
}

void GarvoRhythmEditor::resized()
{
    content.setTransform(garvo::editorScale::layoutTransform(getWidth(), getHeight()));
    const auto zoom = getZoom();
    zoomSelector.showZoom(zoom);
    // Every size the user or the host gives the editor is the zoom it opens at next time.
    garvo::editorScale::storeZoom(processor.getParameterTree().state, zoom);
}

void GarvoRhythmEditor::layOutContent()
{
    libraryMessage.setBounds(0, kHeaderHeight, kInitialWidth, 26);
    zoomSelector.setBounds(kZoomSelectorArea);

    auto area = content.getLocalBounds().reduced(20);
    area.removeFromTop(48);

    auto bottomStrip = area.removeFromBottom(132);
    knobPanelArea = bottomStrip.removeFromLeft(568);
    bottomStrip.removeFromLeft(16);
    transportPanelArea = bottomStrip;
    area.removeFromBottom(16);

    auto column = area.removeFromLeft(306);
    area.removeFromLeft(18);
    laneGrid.setBounds(area);

    genreCaption.setBounds(column.removeFromTop(18));
    column.removeFromTop(2);
    genreSelector.setBounds(column.removeFromTop(34));
    column.removeFromTop(12);
    kitCaption.setBounds(column.removeFromTop(18));
    column.removeFromTop(2);
    kitSelector.setBounds(column.removeFromTop(34));
    column.removeFromTop(30);
    // Square where there is room, and never so tall that less than 96 pixels stay free below.
    morphPad.setBounds(column.removeFromTop(std::max(0, std::min(column.getWidth(), column.getHeight() - 96))));
    // The pattern controls take the 96 pixels the pad always leaves below it.
    column.removeFromTop(kPatternControlsGap);
    patternControls.setBounds(column.removeFromTop(PatternControls::kHeight));

    auto knobArea = knobPanelArea.reduced(16, 12);
    const auto knobColumnWidth = knobArea.getWidth() / 5;
    for (size_t index = 0; index < knobs.size(); ++index)
    {
        auto knobColumn = knobArea.removeFromLeft(knobColumnWidth);
        knobCaptions[index].setBounds(knobColumn.removeFromBottom(15));
        knobs[index].setBounds(knobColumn.reduced(3));
    }

    auto buttonArea = transportPanelArea.reduced(14, 16);
    const auto quarter = buttonArea.getWidth() / 4;
    auto topRow = buttonArea.removeFromTop(buttonArea.getHeight() / 2);
    auto bottomRow = buttonArea;
    for (auto* button : {&playButton, &regenerateButton, &audioButton, &dragFormatButton})
        button->setBounds(topRow.removeFromLeft(quarter).reduced(4, 7));
    // LOOP sits under the drag format: both say what the exports beside them write.
    for (auto* button : {&exportMidiButton, &exportAudioButton, &exportKitButton, &loopButton})
        button->setBounds(bottomRow.removeFromLeft(quarter).reduced(4, 7));
}

juce::Rectangle<int> GarvoRhythmEditor::statusLineArea() const
{
    // Between the wordmark and the tagline, inside the header band.
    constexpr int left = 330;
    const auto right = taglineArea().getX() - 16;
    return {left, kHeaderTextTop, std::max(right - left, 0), logoHeight()};
}

void GarvoRhythmEditor::paint(juce::Graphics& g)
{
    // Only the margins that a size off the layout's aspect ratio leaves beside the content.
    g.excludeClipRegion(garvo::paint::largestIntegerWithin(getLocalArea(&content, content.getLocalBounds().toFloat())));
    g.fillAll(GarvoColours::bgBottom);
}

void GarvoRhythmEditor::paintContent(juce::Graphics& g)
{
    using namespace GarvoColours;
    constexpr auto width = static_cast<float>(kInitialWidth);
    constexpr auto height = static_cast<float>(kInitialHeight);

    {
        // The lane grid, the morph pad and the two panels cover their areas with opaque bodies
        // (all but their rounded corners), so the background need not be painted under them.
        const juce::Graphics::ScopedSaveState state(g);
        for (const auto& area : {laneGrid.getBounds(), morphPad.getBounds(), knobPanelArea, transportPanelArea})
            g.excludeClipRegion(area.reduced(10, 0));
        garvo::paint::fillVerticalGradient(g, {0.0f, 0.0f, width, height}, 0.0f, bgTop, 0.0f, bgBottom, height);
        garvo::paint::fillVerticalGradient(g, {0.0f, 0.0f, width, 220.0f}, 0.0f, withAlphaByte(accentGlow, 0x0d), 0.0f,
                                           withAlphaByte(accentGlow, 0), 220.0f);
    }

    constexpr auto header = static_cast<float>(kHeaderHeight);
    garvo::paint::fillVerticalGradient(g, {0.0f, 0.0f, width, header}, 0.0f, panel.brighter(0.06f), 0.0f,
                                       panel.darker(0.25f), header);

    g.setColour(withAlphaByte(juce::Colours::white, 0x0a));
    g.fillRect(0.0f, 0.0f, width, 1.0f);
    g.setColour(withAlphaByte(juce::Colours::black, 0x99));
    g.fillRect(0.0f, header, width, 1.0f);
    g.setColour(withAlphaByte(accentDeep, 0xb2));
    g.fillRect(0.0f, header - 1.0f, width, 1.0f);

    const auto textHeight = static_cast<float>(logoHeight());
    const juce::Rectangle<float> logoBox(18.0f, static_cast<float>(kHeaderTextTop), 150.0f, textHeight);
    // Drawn from the picture made for this many screen pixels per layout pixel, never scaled up.
    if (const auto& logo = GarvoLookAndFeel::wordmark(GarvoLookAndFeel::wantsDoubleResolution(g)); logo.isValid())
    {
        g.drawImage(logo, logoBox, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
    }
    else
    {
        g.setColour(accent);
        g.setFont(juce::Font(26.0f, juce::Font::bold));
        g.drawText("GARVO", logoBox, juce::Justification::centredLeft, false);
    }

    g.setColour(juce::Colour(0xfff0c45a));
    g.setFont(juce::Font(30.0f, juce::Font::bold).withExtraKerningFactor(0.1f));
    g.drawText("rhythm", juce::Rectangle<float>(180.0f, static_cast<float>(kHeaderTextTop), width - 198.0f, textHeight),
               juce::Justification::centredLeft, true);

    g.setColour(withAlphaByte(textMuted, 0xd9));
    g.setFont(GarvoLookAndFeel::brandFont(11.0f, true).withExtraKerningFactor(0.26f));
    g.drawText("GROOVE ENGINE", taglineArea(), juce::Justification::centredRight, false);

    if (exportStatus.text.isNotEmpty())
    {
        g.setColour(exportStatus.failed ? laneRed : textWarm);
        g.setFont(GarvoLookAndFeel::brandFont(12.0f, exportStatus.failed));
        g.drawText(exportStatus.text, statusLineArea(), juce::Justification::centredRight, true);
    }

    GarvoLookAndFeel::drawInsetPanel(g, knobPanelArea.toFloat());
    GarvoLookAndFeel::drawInsetPanel(g, transportPanelArea.toFloat());

    const auto pad = morphPad.getBounds();
    g.setColour(textMuted);
    g.setFont(GarvoLookAndFeel::brandFont(11.0f, true).withExtraKerningFactor(0.18f));
    g.drawText(juce::String("Groove Morph").toUpperCase(),
               juce::Rectangle<int>(pad.getX(), pad.getY() - 18, pad.getWidth(), 15), juce::Justification::centredLeft,
               false);
}
