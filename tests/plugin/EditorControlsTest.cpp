// The editor's controls reach the processor and follow it: selectors, knobs, the transport and
// audio buttons, Regenerate and the morph pad.

#include "EditorTestFixture.h"
#include "rhythm/GenreDNA.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <map>

namespace garvo
{
namespace
{
using test::clickButton;
using test::deliverPendingUpdates;
using test::EditorTest;
using test::setParameter;

TEST_F(EditorTest, SelectorsListTheParameterChoicesInOrder)
{
    auto& genres = editor.getGenreSelector();
    const auto names = genreNames();
    ASSERT_EQ(genres.getNumItems(), static_cast<int>(names.size()));
    for (int index = 0; index < genres.getNumItems(); ++index)
    {
        EXPECT_EQ(genres.getItemText(index), juce::String(names[static_cast<size_t>(index)]));
        // Item IDs are the index plus one, because a JUCE ComboBox reserves ID 0 for "nothing
        // selected".
        EXPECT_EQ(genres.getItemId(index), index + 1);
    }
    // These are the selectors' defaults on a fresh processor.
    EXPECT_EQ(genres.getText(), "Amapiano");
    EXPECT_EQ(editor.getKitSelector().getText(), "Clean");
    setParameter(processor, paramId::kitCharacter, 3.0f);
    EXPECT_EQ(editor.getKitSelector().getText(), "Lo-fi");
}

TEST_F(EditorTest, KnobsAreAttachedToTheirParametersAndConfiguredAlike)
{
    struct Row
    {
        int knob;
        const char* caption;
        const char* parameter;
        float value;
    };
    // Each row gives a knob index, its caption, its parameter and a value in that parameter's own
    // units, such as 61 for swing and -7 for pitch.
    const Row rows[] = {
        {0, "DENSITY", paramId::density, 0.25f},    {1, "SWING", paramId::swing, 61.0f},
        {2, "LOOSENESS", paramId::looseness, 0.9f}, {3, "PITCH", paramId::kitPitch, -7.0f},
        {4, "OUTPUT", paramId::outGain, 3.5f},
    };
    for (const auto& row : rows)
    {
        auto& knob = editor.getKnob(row.knob);
        EXPECT_EQ(editor.getKnobCaption(row.knob).getText(), row.caption);
        setParameter(processor, row.parameter, row.value);
        // The tolerance allows for the value's trip to normalised form and back.
        EXPECT_NEAR(knob.getValue(), row.value, 1e-4) << row.caption;
        EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ(knob.getMouseDragSensitivity(), 220);
        EXPECT_FALSE(knob.getSliderSnapsToMousePosition());
        EXPECT_FALSE(knob.getVelocityBasedMode());
        const auto rotary = knob.getRotaryParameters();
        // The arc runs from 1.2π to 2.8π: a 1.6π (288°) sweep, symmetric about 2π, which leaves a
        // 72° gap.
        EXPECT_FLOAT_EQ(rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        EXPECT_FLOAT_EQ(rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
        EXPECT_TRUE(rotary.stopAtEnd);
    }
}

TEST_F(EditorTest, PlayButtonFollowsTheTransport)
{
    auto& play = editor.getPlayButton();
    EXPECT_EQ(play.getButtonText(), "Play");
    // Each click toggles the processor's own transport, and the button text follows.
    clickButton(play);
    EXPECT_EQ(play.getButtonText(), "Stop");
    EXPECT_TRUE(processor.isOwnTransportPlaying());
    clickButton(play);
    EXPECT_EQ(play.getButtonText(), "Play");
    EXPECT_FALSE(processor.isOwnTransportPlaying());
}

TEST_F(EditorTest, DragFormatButtonTogglesTheLaneGridFormat)
{
    auto& button = editor.getDragFormatButton();
    EXPECT_EQ(button.getButtonText(), "DRAG: MIDI");
    clickButton(button);
    EXPECT_EQ(button.getButtonText(), "DRAG: WAV");
    // The button writes straight to the lane grid's `dragAsWav` flag.
    EXPECT_TRUE(editor.getLaneGrid().dragAsWav);
    clickButton(button);
    EXPECT_EQ(button.getButtonText(), "DRAG: MIDI");
    EXPECT_FALSE(editor.getLaneGrid().dragAsWav);
}

TEST_F(EditorTest, AudioButtonTextFollowsTheParameterFromBothSides)
{
    auto& audio = editor.getAudioButton();
    // A click toggles the button itself; the text must then track the parameter whichever side
    // changed it.
    EXPECT_TRUE(audio.getClickingTogglesState());
    EXPECT_EQ(audio.getButtonText(), "AUDIO ON");
    EXPECT_TRUE(audio.getToggleState());

    clickButton(audio);
    EXPECT_EQ(audio.getButtonText(), "AUDIO OFF");
    // After the click, the raw parameter value is 0.
    EXPECT_EQ(processor.getParameterTree().getRawParameterValue(paramId::audioOn)->load(), 0.0f);

    setParameter(processor, paramId::audioOn, 1.0f); // automation or a restored state
    EXPECT_EQ(audio.getButtonText(), "AUDIO ON");
    setParameter(processor, paramId::audioOn, 0.0f);
    EXPECT_EQ(audio.getButtonText(), "AUDIO OFF");
}

TEST_F(EditorTest, AnEditorOpenedWithAudioOffSaysSo)
{
    setParameter(processor, paramId::audioOn, 0.0f);
    // A new editor takes its text from the parameter when it is built, not only from later
    // changes.
    GarvoRhythmEditor second(processor);
    EXPECT_EQ(second.getAudioButton().getButtonText(), "AUDIO OFF");
}

TEST_F(EditorTest, RegenerateChangesOnlyTheSeed)
{
    test::clickAt(editor.getMorphPad(), {200.0f, 50.0f});
    // Morph changes reach the processor only once pending updates are delivered.
    deliverPendingUpdates();
    ASSERT_TRUE(processor.isMorphing());
    const auto morphX = processor.getMorphX();

    // Takes a snapshot of every ranged parameter's normalised value, keyed by parameter ID.
    const auto values = [this]
    {
        std::map<juce::String, float> result;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                result[ranged->getParameterID()] = ranged->getValue();
        return result;
    };
    auto before = values();
    const auto patternBefore = processor.getCurrentPatternCopy();
    clickButton(editor.getRegenerateButton());
    deliverPendingUpdates();
    auto after = values();

    EXPECT_NE(after[paramId::seed], before[paramId::seed]);
    EXPECT_NE(processor.getCurrentPatternCopy().seed, patternBefore.seed);
    // With the seed removed from both maps, all other parameters must be unchanged.
    before.erase(paramId::seed);
    after.erase(paramId::seed);
    EXPECT_EQ(after, before);
    // Regenerate leaves the morph running with the same X.
    EXPECT_TRUE(processor.isMorphing());
    EXPECT_FLOAT_EQ(processor.getMorphX(), morphX);
}

TEST_F(EditorTest, MorphPadDrivesTheProcessorAndAGenreChoiceEndsTheMorph)
{
    const auto& pad = editor.getMorphPad();
    // A click at 75% of the width and 50% of the height becomes morph position (0.75, 0.5).
    test::clickAt(editor.getMorphPad(),
                  {static_cast<float>(pad.getWidth()) * 0.75f, static_cast<float>(pad.getHeight()) * 0.5f});
    deliverPendingUpdates();
    EXPECT_TRUE(processor.isMorphing());
    EXPECT_FLOAT_EQ(processor.getMorphX(), 0.75f);
    EXPECT_FLOAT_EQ(processor.getMorphY(), 0.5f);

    // ID 4 is genre index 3, since IDs are the index plus one.
    editor.getGenreSelector().setSelectedId(4);
    deliverPendingUpdates();
    EXPECT_FALSE(processor.isMorphing());
    EXPECT_EQ(processor.getCurrentPatternCopy().genre, genreNames()[3]);
    // The puck stays where it was even though the morph has ended.
    EXPECT_FLOAT_EQ(pad.getPuckX(), 0.75f);
}
} // namespace
} // namespace garvo
