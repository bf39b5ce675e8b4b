/*
 * The factory drum library is generated once into a temporary folder, and these tests check that
 * output. They cover the kit and folder layout and file count, each file's WAV format, and level,
 * onset, tail and spectral rules. They also check hat lengths, how far variations differ from one
 * another, and whether re-synthesis gives identical bytes. readWav decodes a file to mono samples
 * and measure turns those samples into a Measures record. The fixture's static folder and result
 * are shared by every TEST_F, so they rely on SetUpTestSuite having run first.
 */
#include "kit/FactoryLibrary.h"

#include "kit/DrumLibrary.h"
#include "kit/KitSampler.h"
#include "kit/KitTestSupport.h"
#include "rhythm/GenreDNA.h"
#include "support/JucePrinters.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace garvo
{
namespace
{
using factory::SoundId;

// Used to turn durations into sample counts; at 44100 Hz, 5 ms is 220 samples and a 10 ms frame is
// 441.
constexpr double kRate = factory::kSampleRate;

// Zero channels and an empty sample vector mean the reader could not be created.
struct Decoded
{
    std::vector<float> samples;
    int channels = 0;
    double sampleRate = 0.0;
    unsigned bits = 0;
};

// Reads only the first channel into one buffer; the tests check separately that every file is
// mono.
Decoded readWav(const juce::File& file)
{
    juce::WavAudioFormat format;
    // Once created, the reader owns the stream; passing true also deletes the stream if opening
    // fails.
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(file.createInputStream().release(), true));
    Decoded decoded;
    if (reader == nullptr)
        return decoded;
    decoded.channels = static_cast<int>(reader->numChannels);
    decoded.sampleRate = reader->sampleRate;
    decoded.bits = reader->bitsPerSample;
    decoded.samples.resize(static_cast<std::size_t>(reader->lengthInSamples));
    auto* destination = decoded.samples.data();
    // The sample count is narrowed to int, so files longer than INT_MAX samples are outside what
    // this helper handles.
    reader->read(&destination, 1, 0, static_cast<int>(reader->lengthInSamples));
    return decoded;
}

// Returns the largest absolute sample in [from, to), with to clamped to the vector size; a from at
// or past the end yields 0.
double peakOf(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double peak = 0.0;
    for (auto i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, static_cast<double>(std::abs(samples[i])));
    return peak;
}

// Computes the RMS of each whole frame and drops a trailing partial frame; 1000 samples in
// 441-sample frames give two levels.
std::vector<double> frameLevels(const std::vector<float>& samples, std::size_t frame)
{
    std::vector<double> levels;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frame)
    {
        double sum = 0.0;
        for (auto i = start; i < start + frame; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / static_cast<double>(frame)));
    }
    return levels;
}

// What the level and spectrum rules look at, for one file.
struct Measures
{
    // Peak in dB relative to full scale; a peak of 1.0 gives 0 dB and a peak of 0.5 gives about
    // -6.02 dB.
    double peakDb = 0.0;
    // Mean sample value over the whole file.
    double dc = 0.0;
    // Stays -1 until a sample reaches 10% of the peak.
    int onsetSample = -1;
    double endLevel = 0.0;    // peak of the last 5 ms relative to the file's peak
    double worstRiseDb = 0.0; // largest frame-to-frame rise of the 10 ms level once the hit has decayed a little
    double lowEnergy = 0.0;   // fraction below 200 Hz
    double highEnergy = 0.0;  // fraction above 5 kHz
    double pitchHz = 0.0;     // strongest frequency between 100 Hz and 2 kHz
    // Length of the file in seconds at kRate.
    double seconds = 0.0;
    // Spectral centroid of the analysed span, used as a brightness measure when comparing
    // variations.
    double centroidHz = 0.0;
};

// Expects a non-empty file with a nonzero peak, because the peak is used in a logarithm and as a
// divisor; the caller asserts non-emptiness before calling.
Measures measure(const std::vector<float>& samples)
{
    Measures m;
    const auto peak = peakOf(samples);
    m.peakDb = 20.0 * std::log10(peak);
    double sum = 0.0;
    for (const auto s : samples)
        sum += s;
    m.dc = sum / static_cast<double>(samples.size());
    for (std::size_t i = 0; i < samples.size() && m.onsetSample < 0; ++i)
        if (std::abs(samples[i]) >= 0.1 * peak)
            m.onsetSample = static_cast<int>(i);
    // Divides the peak of the last 220 samples by the file's peak, so a value below 0.001 means
    // the tail is more than 60 dB down.
    m.endLevel = peakOf(samples, samples.size() - static_cast<std::size_t>(0.005 * kRate)) / peak;

    // Clap bursts and the first cycles of a hit may rise; after 50 ms past the loudest frame a
    // one-shot only falls.
    const auto levels = frameLevels(samples, static_cast<std::size_t>(0.01 * kRate));
    // Index of the frame with the highest RMS.
    const auto loudest = static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    // The first pair compared is frames loudest+5 and loudest+6, 50 ms past the loudest frame.
    // Near-silent previous frames are skipped so a ratio over almost zero cannot dominate. A level
    // that doubles counts as a 6.02 dB rise.
    for (auto i = loudest + 6; i < levels.size(); ++i)
        if (levels[i - 1] > 1.0e-6)
            m.worstRiseDb = std::max(m.worstRiseDb, 20.0 * std::log10(levels[i] / levels[i - 1]));

    // The first 1.5 s hold nearly all of a one-shot's energy and keep the transform small.
    const auto analysed = std::min<std::size_t>(samples.size(), 65536);
    // Only the first analysed samples (65536, about 1.49 s at 44100 Hz) go into the spectrum.
    const test::Spectrum spectrum({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(analysed)}, kRate);
    m.lowEnergy = spectrum.energyFractionBelow(200.0);
    // Fraction at or above 5 kHz, taken as the complement of the fraction below it.
    m.highEnergy = 1.0 - spectrum.energyFractionBelow(5000.0);
    m.pitchHz = spectrum.peakHz(100.0, 2000.0);
    m.seconds = static_cast<double>(samples.size()) / kRate;
    m.centroidHz = spectrum.centroidHz();
    return m;
}

// The library is generated once for the whole suite into a temporary folder.
class FactoryLibrary : public ::testing::Test
{
protected:
    // Runs once before the suite's first test; the write result, including any error, is kept for
    // the tests to inspect.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<test::ScopedTempFolder>("garvo-factory");
        result = factory::writeLibrary(folder->get(), 2);
    }
    // Drops the shared folder object after the suite's last test.
    static void TearDownTestSuite() { folder.reset(); }

    // Maps a SoundId to its file under the generated folder through the same relative-path rule
    // the writer uses.
    static juce::File fileOf(const SoundId& sound)
    {
        return folder->get().getChildFile(factory::relativePathOf(sound));
    }

    static inline std::unique_ptr<test::ScopedTempFolder> folder;
    static inline factory::WriteResult result;
};

// 12 kits times 6 element folders times 5 files gives 360.
TEST_F(FactoryLibrary, TwelveKitsOfSixFoldersOfFiveFiles)
{
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(result.filesWritten, 360);
    // The recursive count on disk must also be 360, so no extra or missing WAV files exist beside
    // what the writer reports.
    EXPECT_EQ(folder->get().findChildFiles(juce::File::findFiles, true, "*.wav").size(), 360);
    for (const auto* kit : factory::kKitNames)
        for (const auto element : kElementsWithFolders)
        {
            const auto elementFolder = folder->get().getChildFile(kit).getChildFile(drumTreeFolderForElement(element));
            EXPECT_EQ(elementFolder.findChildFiles(juce::File::findFiles, false, "*.wav").size(), 5)
                << elementFolder.getFullPathName();
        }

    // Every genre's kit folder exists, so no genre falls back to "House" by accident.
    KitSampler kit;
    // Loading the whole tree must pick up every written file.
    EXPECT_EQ(kit.loadGenreDrumTree(folder->get()), 360);
    EXPECT_EQ(kit.library()->kits.size(), 12u);
    std::set<juce::String> askedFor;
    for (const auto& genre : genreNames())
        askedFor.insert(kitFolderForGenre(genre));
    // Comparing sets collapses genres that share a kit, so each loaded kit name must be asked for
    // by some genre, and every asked-for kit must exist.
    EXPECT_EQ(std::set<juce::String>(kit.library()->kitNames.begin(), kit.library()->kitNames.end()), askedFor);
}

TEST_F(FactoryLibrary, EveryFileMeetsTheLevelAndSpectrumRules)
{
    // Only the variable's presence matters, not its value.
    const auto print = std::getenv("GARVO_PRINT_LIBRARY_MEASURES") != nullptr;
    for (const auto& sound : factory::allSounds())
    {
        const auto file = fileOf(sound);
        const auto wav = readWav(file);
        const auto name = factory::relativePathOf(sound).toStdString();
        // ASSERT ends the test at the first empty file, because measure needs samples.
        ASSERT_FALSE(wav.samples.empty()) << name;
        EXPECT_EQ(wav.channels, 1) << name;
        EXPECT_EQ(wav.sampleRate, 44100.0) << name;
        EXPECT_EQ(wav.bits, 24u) << name;

        const auto m = measure(wav.samples);
        if (print)
            std::cout << name << " peak " << m.peakDb << " dc " << m.dc << " onset " << m.onsetSample << " end "
                      << m.endLevel << " rise " << m.worstRiseDb << " low " << m.lowEnergy << " high " << m.highEnergy
                      << " pitch " << m.pitchHz << " seconds " << m.seconds << " centroid " << m.centroidHz << "\n";
        // Each sound's peak must land within 0.01 dB of the level set for its kit and element.
        EXPECT_NEAR(m.peakDb, factory::peakLevelDb(sound.kitIndex, sound.element), 0.01)
            << name << ": the sound peaks at its level on the mixer";
        EXPECT_LT(std::abs(m.dc), 1.0e-4) << name;
        EXPECT_GE(m.onsetSample, 0) << name;
        // 44 samples is just under 1 ms at 44100 Hz.
        EXPECT_LT(m.onsetSample, 44) << name << ": the sound starts within the first millisecond";
        // The final sample must be exactly zero, not just small.
        EXPECT_EQ(wav.samples.back(), 0.0f) << name;
        EXPECT_LT(m.endLevel, 0.001) << name << ": the last 5 ms are 60 dB down";
        EXPECT_LT(m.worstRiseDb, 3.0) << name << ": the tail decays smoothly";

        // Only kicks, hats and Perc_1 get spectral rules; every other element takes only the
        // shared checks above.
        switch (sound.element)
        {
        case Element::Kick:
            EXPECT_GT(m.lowEnergy, 0.7) << name << ": kick energy sits below 200 Hz";
            break;
        case Element::Closed_Hat:
        case Element::Open_Hat:
            EXPECT_GT(m.highEnergy, 0.7) << name << ": hat energy sits above 5 kHz";
            break;
        case Element::Perc_1:
            // Allows 1% of the fundamental on either side of the detected peak frequency.
            EXPECT_NEAR(m.pitchHz, factory::kPercFundamentalHz, factory::kPercFundamentalHz * 0.01)
                << name << ": tuned percussion sounds at middle C";
            break;
        default:
            break;
        }
    }
}

TEST_F(FactoryLibrary, ClosedHatsAreShortAndOpenHatsLong)
{
    // The loop bounds match the 12 kits and 5 variations per folder counted in the first test.
    for (int kit = 0; kit < 12; ++kit)
        for (int v = 0; v < 5; ++v)
        {
            const auto closed = readWav(fileOf({kit, Element::Closed_Hat, v})).samples.size();
            const auto open = readWav(fileOf({kit, Element::Open_Hat, v})).samples.size();
            // The open hat must be more than four times longer in samples; a 10000-sample closed
            // hat needs an open hat over 40000.
            EXPECT_LT(closed * 4, open) << factory::kKitNames[static_cast<std::size_t>(kit)] << " " << v;
        }
}

// A variation must sound different, not just louder or softer: at least one of length,
// brightness or pitch differs clearly from every other variation of the folder.
TEST_F(FactoryLibrary, VariationsOfAFolderDifferInMoreThanLevel)
{
    // Relative difference against the larger magnitude. 1.0 against 0.9 differs at 0.08, but 1.0
    // against 0.95 does not, and two zeros never differ.
    const auto differs = [](double a, double b, double fraction)
    { return std::abs(a - b) > fraction * std::max(std::abs(a), std::abs(b)); };
    for (int kit = 0; kit < 12; ++kit)
        for (const auto element : kElementsWithFolders)
        {
            std::vector<Measures> measures;
            for (int v = 0; v < 5; ++v)
                measures.push_back(measure(readWav(fileOf({kit, element, v})).samples));
            // Covers all 10 unordered pairs of the five variations.
            for (std::size_t a = 0; a < 5; ++a)
                for (auto b = a + 1; b < 5; ++b)
                {
                    const auto& x = measures[a];
                    const auto& y = measures[b];
                    EXPECT_TRUE(differs(x.seconds, y.seconds, 0.08) || differs(x.centroidHz, y.centroidHz, 0.08) ||
                                differs(x.pitchHz, y.pitchHz, 0.05))
                        << factory::relativePathOf({kit, element, static_cast<int>(a)}) << " vs variation " << b + 1;
                }
        }
}

TEST_F(FactoryLibrary, TheSameBytesOnEveryRunWhateverTheThreadCount)
{
    // Four sounds spread across kits, elements and variations.
    for (const auto& sound : {SoundId{0, Element::Kick, 0}, SoundId{7, Element::Open_Hat, 3},
                              SoundId{11, Element::Perc_1, 4}, SoundId{4, Element::Clap, 2}})
    {
        juce::MemoryBlock written;
        ASSERT_TRUE(fileOf(sound).loadFileAsData(written));
        // Synthesizes and encodes the sound again on this thread and compares it with what the
        // suite's writeLibrary call wrote.
        const auto again = factory::encodeWav(factory::synthesize(sound));
        // ASSERT on size first so memcmp never reads past the shorter buffer.
        ASSERT_EQ(written.getSize(), again.size());
        EXPECT_EQ(std::memcmp(written.getData(), again.data(), again.size()), 0) << factory::relativePathOf(sound);
    }
}

// The build generates the library into the build folder, where the search from the test
// executable, the CLI and the standalone app finds it by walking up. The test executables sit in
// the build folder itself.
TEST(FactoryLibraryInBuild, IsFoundByWalkingUpFromTheBuiltExecutables)
{
    const auto testExecutable = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const auto buildFolder = testExecutable.getParentDirectory();
    // The library is expected at this path relative to the folder holding the test executable.
    const auto expected = buildFolder.getChildFile("Contents/Resources/GARVO RHYTHM DRUMS");
    ASSERT_TRUE(expected.isDirectory()) << "the build generates " << expected.getFullPathName();
    for (const auto& executable : {testExecutable, buildFolder.getChildFile("garvo-rhythm"),
                                   buildFolder.getChildFile("GarvoRhythm_artefacts/Release/Standalone/GARVO RHYTHM")})
    {
        // Executables absent from this build folder are skipped, so only the ones that exist are
        // checked.
        if (!executable.existsAsFile())
            continue; // not built in this build folder
        DrumTreeSearchPlaces places;
        // Only the executable location is set, so the result must come from walking up from that
        // executable.
        places.executable = executable;
        EXPECT_EQ(findDrumTreeDir(places), expected) << executable.getFullPathName();
    }
}
} // namespace
} // namespace garvo
