/*
 * Edits the groove by hand on the message thread. Each edit takes the regeneration lock, records
 * the current seed and shape in the history as one undo step, changes the groove shape, and
 * rebuilds and republishes the pattern through regeneratePattern. Locking or editing a lane copies
 * that element's hits from the published pattern into the lane's kept hits, and later edits change
 * those in place. Unlocking or re-rolling hands the lane back to the generator. Undo and redo
 * restore both a recorded shape and its seed.
 */
#include "plugin/ParameterIds.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace
{
// Guards every public entry point, so an element outside the element range never reaches
// grooveShape.lane.
bool isElement(garvo::Element element) noexcept
{
    const auto index = garvo::elementIndex(element);
    return index >= 0 && index < garvo::kNumElements;
}

bool isStepOf(const garvo::Hit& hit, int bar, int step) noexcept
{
    return hit.bar == bar && hit.step == step;
}
} // namespace

// Pairs the seed parameter's value with the whole shape, so undoing a re-seed brings back the old
// seed as well.
garvo::GrooveState GarvoRhythmProcessor::currentGrooveState() const
{
    return {currentGenerationSettings().seed, grooveShape};
}

// Runs under regenerationLock, which undo and redo hold. The seed parameter is set only when it
// differs, then the pattern is rebuilt from the restored shape.
void GarvoRhythmProcessor::restoreGrooveState(const garvo::GrooveState& state)
{
    grooveShape = state.shape;
    if (currentGenerationSettings().seed != state.seed)
        setPlainParameterValue(garvo::paramId::seed, static_cast<float>(state.seed));
    regeneratePattern();
}

void GarvoRhythmProcessor::setGrooveShape(garvo::GrooveShape shape)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    grooveShape = std::move(shape);
    regeneratePattern();
}

void GarvoRhythmProcessor::setLaneLocked(garvo::Element element, bool locked)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    // Asking for the lock state the lane already has records no undo step and rebuilds nothing.
    if (!isElement(element) || grooveShape.lane(element).locked == locked)
        return;
    history.record(currentGrooveState());
    auto& lane = grooveShape.lane(element);
    if (locked)
    {
        // Locking freezes what plays now: the element's hits in the published pattern, or no hits
        // when the pattern has no entry for it.
        const auto published = currentPattern();
        const auto hits = published->hits.find(element);
        lane.keptHits = hits != published->hits.end() ? hits->second : std::vector<garvo::Hit>{};
        lane.locked = true;
    }
    else
    {
        // Unlocking gives the lane back to the generator (with its re-rolls), edits and all.
        lane.locked = false;
        lane.edited = false;
        lane.keptHits.clear();
    }
    regeneratePattern();
}

void GarvoRhythmProcessor::rerollLane(garvo::Element element)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    // Once a lane reaches kMaxRerolls, further re-rolls change nothing and record nothing.
    if (!isElement(element) || grooveShape.lane(element).rerolls >= garvo::kMaxRerolls)
        return;
    history.record(currentGrooveState());
    // The lane keeps only its re-roll count, one higher (for example 2 becomes 3); its lock, edit
    // flag and kept hits are cleared.
    auto& lane = grooveShape.lane(element);
    // A re-roll replaces whatever the lane held, a locked or edited one too.
    lane = garvo::LaneShape{false, false, {}, lane.rerolls + 1};
    regeneratePattern();
}

// Callers hold regenerationLock. A lane that is not yet locked copies its published hits first, so
// the edit starts from what is heard.
garvo::LaneShape& GarvoRhythmProcessor::laneForEditing(garvo::Element element)
{
    auto& lane = grooveShape.lane(element);
    if (!lane.locked)
    {
        const auto published = currentPattern();
        const auto hits = published->hits.find(element);
        lane.keptHits = hits != published->hits.end() ? hits->second : std::vector<garvo::Hit>{};
        lane.locked = true;
    }
    lane.edited = true;
    return lane;
}

void GarvoRhythmProcessor::toggleStep(garvo::Element element, int bar, int step)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    // Steps outside the published pattern are refused without an undo step; for example, bar 4 of
    // a 4-bar pattern is refused.
    if (!isElement(element) || bar < 0 || bar >= currentPattern()->bars || step < 0 || step >= garvo::kStepsPerBar)
        return;
    history.record(currentGrooveState());
    auto& lane = laneForEditing(element);
    auto& hits = lane.keptHits;
    const auto removed = std::erase_if(hits, [bar, step](const garvo::Hit& hit) { return isStepOf(hit, bar, step); });
    // Only a step that had no hits gets a new one, at velocity 100.
    if (removed == 0)
    {
        garvo::Hit hit;
        hit.bar = bar;
        hit.step = step;
        hit.velocity = 100;
        // A tuned lane keeps its pitch: a new hit takes the note its other hits have.
        hit.note = hits.empty() ? garvo::midiNoteFor(element) : hits.front().note;
        // Inserts before the first hit that comes later in (bar, step) order, which keeps the kept
        // hits sorted. For example, (0,4) goes between (0,2) and (0,6).
        hits.insert(std::find_if(hits.begin(), hits.end(),
                                 [&hit](const garvo::Hit& other)
                                 { return std::pair(other.bar, other.step) > std::pair(hit.bar, hit.step); }),
                    hit);
    }
    regeneratePattern();
}

void GarvoRhythmProcessor::setStepVelocity(garvo::Element element, int bar, int step, int velocity, bool startsGesture)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    if (!isElement(element))
        return;
    // Only a step that has a hit in the published pattern can change; an empty step returns
    // without an undo step.
    const auto published = currentPattern();
    const auto lane = published->hits.find(element);
    if (lane == published->hits.end() ||
        std::none_of(lane->second.begin(), lane->second.end(),
                     [bar, step](const garvo::Hit& hit) { return isStepOf(hit, bar, step); }))
        return;
    // Later moves of a drag pass false and fold into the step recorded on its first move.
    if (startsGesture)
        history.record(currentGrooveState());
    for (auto& hit : laneForEditing(element).keptHits)
        if (isStepOf(hit, bar, step))
            hit.velocity = std::clamp(velocity, 1, 127);
    regeneratePattern();
}

void GarvoRhythmProcessor::regenerateWithNewSeed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    history.record(currentGrooveState());
    // nextFloat gives a normalised value in [0, 1), so the new seed falls somewhere within the
    // seed parameter's range, and the host is notified of the change.
    if (auto* seed = apvts.getParameter(garvo::paramId::seed))
        seed->setValueNotifyingHost(juce::Random::getSystemRandom().nextFloat());
    regeneratePattern();
}

bool GarvoRhythmProcessor::applySeed(int seed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    constexpr const auto& seedRow = garvo::parameters::row(garvo::paramId::seed);
    // The bounds come from the parameter table, truncated to int.
    if (seed < static_cast<int>(seedRow.minimum) || seed > static_cast<int>(seedRow.maximum))
        return false;
    // The seed already in use counts as applied, with no undo step and no rebuild.
    if (seed == currentGenerationSettings().seed)
        return true;
    history.record(currentGrooveState());
    setPlainParameterValue(garvo::paramId::seed, static_cast<float>(seed));
    regeneratePattern();
    return true;
}

bool GarvoRhythmProcessor::undo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    // The history is given the current state and returns the earlier one, or nothing when there is
    // none; in that case nothing is restored.
    const auto previous = history.undo(currentGrooveState());
    if (previous)
        restoreGrooveState(*previous);
    return previous.has_value();
}

bool GarvoRhythmProcessor::redo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::scoped_lock lock(regenerationLock);
    const auto next = history.redo(currentGrooveState());
    if (next)
        restoreGrooveState(*next);
    return next.has_value();
}
