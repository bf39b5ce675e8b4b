#include "kit/DrumLibrary.h"
#include "kit/UserSample.h"
#include "plugin/PluginProcessor.h"
#include "rhythm/GenreDNA.h"

// Building and publishing patterns, and the rest of the work that other threads leave for the
// message thread.
namespace
{
// How often the message thread looks for work that other threads left for it: often while the
// transport runs, where host automation on the audio thread must reach the pattern soon, and
// seldom while it stands, where a state restored on a host thread is all that may be waiting and
// every wakeup costs an idle session CPU time.
constexpr int kMessageThreadPollMs = 15;
constexpr int kIdleMessageThreadPollMs = 100;
} // namespace

void GarvoRhythmProcessor::startPollingForWork()
{
    startTimer(kMessageThreadPollMs);
}

std::shared_ptr<const garvo::Pattern> GarvoRhythmProcessor::currentPattern() const
{
    static const auto none = std::make_shared<const garvo::Pattern>();
    const auto published = patternSlot.latest();
    if (published == nullptr)
        return none;
    return {published, &published->pattern};
}

garvo::Pattern GarvoRhythmProcessor::getCurrentPatternCopy() const
{
    return *currentPattern();
}

bool GarvoRhythmProcessor::isOnMessageThread() const noexcept
{
    const auto known = messageThreadId.load();
    return known != nullptr && known == juce::Thread::getCurrentThreadId();
}

void GarvoRhythmProcessor::regeneratePattern()
{
    JUCE_ASSERT_MESSAGE_THREAD
    regenerationRequested = false;
    buildAndPublishPattern();
}

void GarvoRhythmProcessor::regenerateOnThisThread()
{
    if (isOnMessageThread())
    {
        applyRestoredGroove();
        regeneratePattern();
        return;
    }
    const std::scoped_lock lock(regenerationLock);
    applyRestoredGroove();
    regenerationRequested = false;
    buildAndPublishPattern();
}

void GarvoRhythmProcessor::buildAndPublishPattern()
{
    const std::scoped_lock lock(regenerationLock);
    auto fresh = garvo::buildShapedPattern(currentGenerationSettings(), currentMorphState(), grooveShape);
    publishPattern(std::move(fresh.pattern));
    {
        const std::scoped_lock savedLock(grooveExchangeLock);
        savedGrooveShape = grooveShape;
    }
    requestedKitFolder = juce::String(garvo::kitFolderForGenre(fresh.kitGenre));
    kit.selectKitByName(requestedKitFolder);
}

void GarvoRhythmProcessor::publishPattern(garvo::Pattern&& fresh)
{
    patternSlot.publish(std::make_shared<const garvo::PlaybackPattern>(garvo::makePlaybackPattern(std::move(fresh))));
}

void GarvoRhythmProcessor::loadUserSampleFile(garvo::Element element, const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = garvo::elementIndex(element);
    if (index < 0 || index >= garvo::kNumElements)
        return;
    if (auto pad = garvo::decodeUserSampleFile(file))
        kit.setUserPad(element, std::move(pad));
}

void GarvoRhythmProcessor::handleAsyncUpdate()
{
    messageThreadId = juce::Thread::getCurrentThreadId();
    regenerationRequested = true;
    runPendingMessageThreadWork();
}

void GarvoRhythmProcessor::timerCallback()
{
    messageThreadId = juce::Thread::getCurrentThreadId();
    runPendingMessageThreadWork();
    if (const auto interval = getPlayheadBeat().has_value() ? kMessageThreadPollMs : kIdleMessageThreadPollMs;
        getTimerInterval() != interval)
        startTimer(interval);
}

void GarvoRhythmProcessor::runPendingMessageThreadWork()
{
    JUCE_ASSERT_MESSAGE_THREAD
    applyRestoredGroove();
    if (regenerationRequested.exchange(false))
        regeneratePattern();
    patternSlot.collect();
    kit.releaseRetiredUserPads();
}

void GarvoRhythmProcessor::loadLibraryOnce()
{
    const std::scoped_lock lock(libraryLoadLock);
    if (!kit.hasKits())
        kit.loadGenreDrumTree(garvo::findDrumTreeDir());
}

void GarvoRhythmProcessor::loadLibraryWithoutAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (kit.hasKits())
        return;
    loadLibraryOnce();
    // The regeneration selects the genre's kit, as the one at the end of prepareToPlay does.
    if (kit.hasKits())
        regenerateOnThisThread();
}
