/*
 * Checks the process-wide PadCache through KitSampler loads. Samplers that load the same files
 * share one decoded pad per file. A file changed on disk is decoded again, while holders of the
 * old pad keep playing it. A pad dies once no library or voice holds it. SmallLibrary builds a
 * temporary three-sound kit, and rewriteSample changes its kick file in one of three ways. Pad
 * counts are compared with the count at the start of each test, because the cache is shared by the
 * whole process.
 */
#include "kit/PadCache.h"

#include "kit/KitSampler.h"
#include "kit/KitTestSupport.h"

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace garvo
{
namespace
{
using test::addDrumSample;
using test::renderKit;
using test::ScopedTempFolder;
using test::steadyLevel;
using test::writeTestWav;

// 4410 frames of each sound.
constexpr int kLength = 4410;
constexpr float kOldKick = 0.1f;
constexpr float kNewKick = 0.6f;

// One kit of three sounds, each at its own steady level so a pad and a render tell which file
// they came from.
struct SmallLibrary
{
    // The kick path matches the folder layout addDrumSample writes: kit, then element, then file.
    ScopedTempFolder root{"garvo-pad-cache"};
    juce::File kick = root / "House/Kick/a.wav";

    SmallLibrary()
    {
        addDrumSample(root.get(), "House", "Kick", "a.wav", kOldKick, kLength);
        addDrumSample(root.get(), "House", "Snare", "a.wav", 0.2f, kLength);
        addDrumSample(root.get(), "House", "Clap", "a.wav", 0.3f, kLength);
    }
};
constexpr std::size_t kSmallLibraryPads = 3;

// Variation 0 of the element's row in kit 0. at(0) throws if no kit was loaded.
const PadPtr& padOf(const KitSampler& kit, Element element)
{
    return kit.library()->kits.at(0)[static_cast<std::size_t>(elementIndex(element))][0];
}

// The level a voice started at full velocity plays first: nothing has decayed yet.
float firstRenderedLevel(KitSampler& kit, Element element)
{
    // Clearing the voices keeps earlier hits out of the one-sample sum. At full velocity with an
    // envelope of 1, the result is tanh of the pad level.
    kit.allNotesOff();
    kit.noteOnElement(element, 60, 1.0f);
    return renderKit(kit, 1).getSample(0, 0);
}

// Reads the modification time at nanosecond resolution through stat.
struct timespec modificationTime(const juce::File& file)
{
    struct stat status = {};
    EXPECT_EQ(::stat(file.getFullPathName().toRawUTF8(), &status), 0);
    return status.st_mtim;
}

void setModificationTime(const juce::File& file, struct timespec time)
{
    // utimensat takes access and modification times in that order; both are set to the same value.
    const struct timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

// Three ways the kick file can change. The first changes only the time, the second changes the
// size, and the third keeps both size and modification time, so neither tells the change apart.
enum class Rewrite
{
    sameSizeLaterTime,
    otherLength,
    // A copy tool that keeps times puts a new file of the same size in place with the old
    // modification time.
    sameSizeOldTimeKept,
};

void rewriteSample(const juce::File& file, float level, Rewrite how)
{
    const auto before = modificationTime(file);
    switch (how)
    {
    case Rewrite::sameSizeLaterTime:
        writeTestWav(file, steadyLevel(level, kLength));
        // The time is set explicitly to 10 s after the old one, so it differs however coarse the
        // file system's timestamps are.
        setModificationTime(file, {before.tv_sec + 10, before.tv_nsec});
        break;
    case Rewrite::otherLength:
        // Half the frames, so the file size differs from the original.
        writeTestWav(file, steadyLevel(level, kLength / 2));
        break;
    case Rewrite::sameSizeOldTimeKept:
    {
        const auto copy = file.getSiblingFile("copy.tmp");
        writeTestWav(copy, steadyLevel(level, kLength));
        setModificationTime(copy, before);
        // The new content is written beside the file and renamed over it in one step, as a copy
        // tool does.
        std::filesystem::rename(copy.getFullPathName().toStdString(), file.getFullPathName().toStdString());
        break;
    }
    }
}

TEST(PadCache, InstancesLoadingOneLibraryShareEveryPad)
{
    struct Case
    {
        const char* what;
        // Returns the number of pads the second sampler loaded.
        std::function<int(KitSampler&, const juce::File&)> loadSecond;
    };
    const std::vector<Case> cases{
        {"a second instance", [](KitSampler& kit, const juce::File& root) { return kit.loadGenreDrumTree(root); }},
        {"an offline render's kit",
         [](KitSampler& kit, const juce::File& root) { return kit.loadSelectedKit(root, "House"); }},
    };
    for (const auto& c : cases)
    {
        const SmallLibrary library;
        const auto before = PadCache::forProcess().livePadCount();
        KitSampler first;
        KitSampler second;
        ASSERT_EQ(first.loadGenreDrumTree(library.root.get()), 3) << c.what;
        ASSERT_EQ(c.loadSecond(second, library.root.get()), 3) << c.what;

        // Two samplers loading the same three files add three live pads, not six.
        EXPECT_EQ(PadCache::forProcess().livePadCount(), before + kSmallLibraryPads) << c.what;
        for (const auto element : {Element::Kick, Element::Snare, Element::Clap})
        {
            ASSERT_NE(padOf(first, element), nullptr) << c.what;
            EXPECT_EQ(padOf(first, element).get(), padOf(second, element).get()) << c.what;
        }
    }
}

TEST(PadCache, ChangedFileIsDecodedAgainWhileHoldersOfTheOldPadPlayIt)
{
    struct Case
    {
        const char* what;
        Rewrite how;
    };
    const std::vector<Case> cases{
        {"same size, later modification time", Rewrite::sameSizeLaterTime},
        {"another length", Rewrite::otherLength},
        {"same size, old modification time kept", Rewrite::sameSizeOldTimeKept},
    };
    for (const auto& [what, how] : cases)
    {
        const SmallLibrary library;
        KitSampler holder;
        ASSERT_EQ(holder.loadGenreDrumTree(library.root.get()), 3);
        holder.noteOnElement(Element::Kick, 60, 1.0f);

        rewriteSample(library.kick, kNewKick, how);
        KitSampler later;
        ASSERT_EQ(later.loadGenreDrumTree(library.root.get()), 3) << what;

        // Only the kick file changed, so only the kick gets a new pad; the snare is still shared.
        EXPECT_NE(padOf(later, Element::Kick).get(), padOf(holder, Element::Kick).get()) << what;
        EXPECT_EQ(padOf(later, Element::Snare).get(), padOf(holder, Element::Snare).get()) << what;
        EXPECT_FLOAT_EQ(firstRenderedLevel(later, Element::Kick), std::tanh(kNewKick)) << what;

        // The holder reloads too: the voice it started before keeps playing the old sound, the
        // next hit plays the new one.
        ASSERT_EQ(holder.loadGenreDrumTree(library.root.get()), 3) << what;
        EXPECT_EQ(padOf(holder, Element::Kick).get(), padOf(later, Element::Kick).get()) << what;
        // The voice started before the reload has not rendered yet, so its first sample is still
        // tanh of the old level.
        EXPECT_NEAR(renderKit(holder, 1).getSample(0, 0), std::tanh(kOldKick), 1e-4f) << what;
        EXPECT_FLOAT_EQ(firstRenderedLevel(holder, Element::Kick), std::tanh(kNewKick)) << what;
    }
}

// Steps through the life of two instances; after each step, the decoded pads of the library that
// are alive. A pad must outlive every library and voice that holds it, and no longer.
TEST(PadCache, PadsAreFreedOnceNoInstanceUsesThem)
{
    // Counts are read right after each step because every reload, and the step where the voice
    // moves on, also calls releaseRetiredUserPads.
    const SmallLibrary library;
    const auto before = PadCache::forProcess().livePadCount();
    auto first = std::make_unique<KitSampler>();
    auto second = std::make_unique<KitSampler>();
    const auto reload = [&library](KitSampler& kit)
    {
        ASSERT_EQ(kit.loadGenreDrumTree(library.root.get()), 3);
        kit.releaseRetiredUserPads();
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::size_t alive;
    };
    const std::vector<Step> steps{
        {"both instances load",
         [&]
         {
             reload(*first);
             reload(*second);
         },
         3},
        {"the first reloads the unchanged library twice",
         [&]
         {
             reload(*first);
             reload(*first);
         },
         3},
        {"the second goes", [&] { second.reset(); }, 3},
        {"the kick changes and the first reloads",
         [&]
         {
             rewriteSample(library.kick, kNewKick, Rewrite::otherLength);
             reload(*first);
         },
         3},
        {"a voice plays the kick when it changes again",
         [&]
         {
             first->noteOnElement(Element::Kick, 60, 1.0f);
             rewriteSample(library.kick, kOldKick, Rewrite::sameSizeLaterTime);
             reload(*first);
         },
         4},
        {"the voice moves on to another sound",
         [&]
         {
             // Moving the voice to the snare drops its hold on the older kick. After the retired
             // pads are released, the count is back to three.
             first->allNotesOff();
             first->noteOnElement(Element::Snare, 60, 1.0f);
             first->releaseRetiredUserPads();
         },
         3},
        {"the first goes", [&] { first.reset(); }, 0},
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ(PadCache::forProcess().livePadCount(), before + step.alive) << step.what;
    }
}
} // namespace
} // namespace garvo
