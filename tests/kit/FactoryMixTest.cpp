#include "export/KitSnapshot.h"
#include "export/OfflineRenderer.h"
#include "kit/DrumLibrary.h"
#include "kit/KitSampler.h"
#include "rhythm/GenreDNA.h"
#include "rhythm/Pipeline.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>

// The factory library's levels judged where they are heard: every genre's default pattern, mixed
// as "Export Audio" renders it and lane by lane as "Export Kit" does, through the library that
// the build generates.
namespace garvo
{
namespace
{
// A mix with headroom, as commercial drum loops measure (their crest is 10 to 14 dB).
constexpr double kMinCrestDb = 9.0;
constexpr double kMaxShareAboveKnee = 0.005;
constexpr double kMinKickLeadDb = 6.0;
constexpr double kMinPeakDb = -6.0;
constexpr double kMaxPeakDb = -0.3;
// Above tanh(1) the output's soft clipper bends the sum audibly; a mix should only touch it.
const double kClipperKnee = std::tanh(1.0);

// Busy, bright lanes: however often they play, they sit under the kick.
constexpr std::array<Element, 4> kBusyLanes{Element::Closed_Hat, Element::Open_Hat, Element::Shaker,
                                            Element::Tambourine};

struct Level
{
    double peakDb = 0.0;
    double rmsDb = 0.0;
    double shareAboveKnee = 0.0;
};

// Over the whole render, the tail included, like the WAV file it becomes. Both channels carry the
// same signal.
Level levelOf(const juce::AudioBuffer<float>& buffer)
{
    const auto* samples = buffer.getReadPointer(0);
    const auto length = buffer.getNumSamples();
    double peak = 0.0;
    double energy = 0.0;
    int aboveKnee = 0;
    for (int i = 0; i < length; ++i)
    {
        const auto value = std::abs(static_cast<double>(samples[i]));
        peak = std::max(peak, value);
        energy += value * value;
        if (value > kClipperKnee)
            ++aboveKnee;
    }
    const auto silence = -400.0;
    return {peak > 0.0 ? 20.0 * std::log10(peak) : silence,
            energy > 0.0 ? 10.0 * std::log10(energy / static_cast<double>(length)) : silence,
            static_cast<double>(aboveKnee) / static_cast<double>(length)};
}

// Levels in failure messages, to a tenth of a dB.
std::string dB(double value)
{
    return juce::String(value, 1).toStdString() + " dB";
}

juce::File libraryInBuild()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("Contents/Resources/GARVO RHYTHM DRUMS");
}

bool hasHits(const Pattern& pattern, Element element)
{
    const auto lane = pattern.hits.find(element);
    return lane != pattern.hits.end() && !lane->second.empty();
}

TEST(FactoryMix, EveryGenreHasHeadroomAndAKickThatLeads)
{
    const auto library = libraryInBuild();
    ASSERT_TRUE(looksLikeDrumTree(library)) << "the build generates " << library.getFullPathName();
    const auto genres = genreNames();
    ASSERT_EQ(genres.size(), 30u);
    const auto print = std::getenv("GARVO_PRINT_MIX") != nullptr;
    if (print)
        std::printf("| genre | kit | peak | RMS | crest | above knee | kick lead |\n");

    for (std::size_t index = 0; index < genres.size(); ++index)
    {
        const auto& genre = genres[index];
        GenerationSettings defaults; // seed 1, 2 bars, as a new instance starts
        defaults.genreIndex = static_cast<int>(index);
        const auto built = buildPattern(defaults, {});
        ASSERT_EQ(built.pattern.genre, genre);

        KitSnapshot sound;
        sound.libraryRoot = library;
        sound.kitFolder = kitFolderForGenre(built.kitGenre);
        const auto kit = std::make_unique<KitSampler>();
        ASSERT_GT(prepareRenderKit(*kit, built.pattern, sound), 0) << genre;
        juce::AudioBuffer<float> buffer;
        const auto render = [&](const std::set<Element>* lanes)
        {
            renderPatternWithKit(built.pattern, *kit, buffer, lanes);
            return levelOf(buffer);
        };
        const auto stem = [&](Element element) -> std::optional<Level>
        {
            if (!hasHits(built.pattern, element))
                return std::nullopt;
            const std::set<Element> lane{element};
            return render(&lane);
        };

        const auto mix = render(nullptr);
        const auto crestDb = mix.peakDb - mix.rmsDb;
        EXPECT_GE(crestDb, kMinCrestDb) << genre << ": the mix is squashed (peak " << dB(mix.peakDb) << ", RMS "
                                        << dB(mix.rmsDb) << ")";
        EXPECT_LE(mix.shareAboveKnee, kMaxShareAboveKnee) << genre << ": the output clipper works all the time";
        EXPECT_GE(mix.peakDb, kMinPeakDb) << genre << ": too quiet";
        EXPECT_LE(mix.peakDb, kMaxPeakDb) << genre << ": no headroom left";

        std::optional<double> kickLeadDb;
        if (const auto kick = stem(Element::Kick))
            for (const auto busy : kBusyLanes)
                if (const auto other = stem(busy))
                {
                    const auto lead = kick->rmsDb - other->rmsDb;
                    kickLeadDb = std::min(kickLeadDb.value_or(lead), lead);
                    EXPECT_GE(lead, kMinKickLeadDb)
                        << genre << ": the " << elementName(busy) << " stem (" << dB(other->rmsDb)
                        << " RMS) crowds the kick stem (" << dB(kick->rmsDb) << " RMS)";
                }

        if (print)
            std::printf("| %s | %s | %.1f | %.1f | %.1f | %.3f %% | %s |\n", genre.c_str(), sound.kitFolder.toRawUTF8(),
                        mix.peakDb, mix.rmsDb, crestDb, 100.0 * mix.shareAboveKnee,
                        kickLeadDb ? juce::String(*kickLeadDb, 1).toRawUTF8() : "-");
    }
}
} // namespace
} // namespace garvo
