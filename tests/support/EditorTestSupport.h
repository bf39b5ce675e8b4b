#pragma once

#include "kit/DrumLibrary.h"
#include "support/DrumTreeFixture.h"

#include <cstdlib>
#include <initializer_list>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <utility>
#include <vector>

namespace garvo::test
{
// Mouse events as the framework would deliver them, for components that are never on screen.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, downPosition, now, 1, dragged);
}

inline void clickAt(juce::Component& component, juce::Point<float> position)
{
    component.mouseDown(mouseEventAt(component, position, position, false));
}

inline void moveTo(juce::Component& component, juce::Point<float> position)
{
    component.mouseMove(mouseEventAt(component, position, position, false));
}

// A press at `from` followed by one drag event at `to`.
inline void dragFrom(juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    component.mouseDown(mouseEventAt(component, from, from, false));
    component.mouseDrag(mouseEventAt(component, to, from, true));
}

// A whole press: down at `from`, one drag event at each point of `path`, up where it ended.
inline void pressDragRelease(juce::Component& component, juce::Point<float> from,
                             std::initializer_list<juce::Point<float>> path)
{
    component.mouseDown(mouseEventAt(component, from, from, false));
    auto at = from;
    for (const auto point : path)
    {
        at = point;
        component.mouseDrag(mouseEventAt(component, at, from, true));
    }
    component.mouseUp(mouseEventAt(component, at, from, path.size() != 0));
}

inline void clickAndRelease(juce::Component& component, juce::Point<float> position)
{
    pressDragRelease(component, position, {});
}

// Records what a component asks to have repainted (its own requests and its children's), in its
// own coordinates, without a window: the framework tells a component's cached image about every
// area that becomes invalid. The component owns the recorder (see `recordRepaints`).
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder(juce::Component& componentToWatch) : component(componentToWatch) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back(component.getLocalBounds());
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;

private:
    juce::Component& component;
};

// Makes the component visible (hidden components ask for no repaints) and starts recording its
// repaint requests. Painting it while recording paints nothing: take pictures before, or after
// `component.setCachedComponentImage(nullptr)`, which also frees the recorder.
inline RepaintRecorder& recordRepaints(juce::Component& component)
{
    component.setVisible(true);
    auto recorder = std::make_unique<RepaintRecorder>(component);
    auto& result = *recorder;
    component.setCachedComponentImage(recorder.release());
    result.areas.clear();
    return result;
}

// Clicks a button the way a user does and lets the click arrive.
inline void clickButton(juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

inline juce::Image renderComponent(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// True when every channel of the two colours differs by at most `tolerance`.
inline bool coloursClose(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    return near(actual.getRed(), expected.getRed()) && near(actual.getGreen(), expected.getGreen()) &&
           near(actual.getBlue(), expected.getBlue()) && near(actual.getAlpha(), expected.getAlpha());
}

// The pixels of a knob's face (a disc of `faceRadius` round the centre of `knob`, in the
// coordinates of `expected`) and how many of them `shown`, read at `origin` plus the same place,
// draws more than `tolerance` away from `expected`.
struct FaceComparison
{
    int face = 0;
    int differing = 0;
};
inline FaceComparison compareKnobFace(const juce::Image& shown, juce::Point<int> origin, const juce::Image& expected,
                                      juce::Rectangle<float> knob, float faceRadius, int tolerance)
{
    FaceComparison result;
    for (auto y = static_cast<int>(knob.getY()); y < static_cast<int>(knob.getBottom()); ++y)
        for (auto x = static_cast<int>(knob.getX()); x < static_cast<int>(knob.getRight()); ++x)
            if (juce::Point<float>(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)
                    .getDistanceFrom(knob.getCentre()) < faceRadius)
            {
                ++result.face;
                if (!coloursClose(shown.getPixelAt(origin.x + x, origin.y + y), expected.getPixelAt(x, y), tolerance))
                    ++result.differing;
            }
    return result;
}

// `overlay` painted over an opaque `base`, as the renderer blends a translucent fill.
inline juce::Colour blended(juce::Colour base, juce::Colour overlay)
{
    return base.overlaidWith(overlay);
}

// A drum tree with one kit folder holding `count` variations for each element folder given.
inline void writeDrumTree(const juce::File& root, const juce::String& kitFolder,
                          std::initializer_list<std::pair<Element, int>> variationCounts)
{
    for (const auto& [element, count] : variationCounts)
        for (int index = 0; index < count; ++index)
            addDrumSample(root, kitFolder, drumTreeFolderForElement(element),
                          juce::String(elementName(element)) + juce::String(index + 1) + ".wav", 0.1f, 64);
}
} // namespace garvo::test
