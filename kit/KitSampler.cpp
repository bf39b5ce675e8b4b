#include "kit/KitSampler.h"

#include "kit/DrumLibrary.h"
#include "kit/PadCache.h"
#include "kit/SampleDecoding.h"
#include "kit/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <juce_audio_formats/juce_audio_formats.h>

namespace garvo
{
namespace
{
constexpr float kMinVelocityGain = 0.05f;
constexpr float kSilenceThreshold = 0.0008f;
constexpr double kBaseDecaySeconds = 4.0;
// Elements without an element folder of their own play from the "Perc" row.
constexpr int kSharedPercRow = static_cast<int>(Element::Perc_1);
// Voices are mixed in blocks of this size on the stack before the soft clipper.
constexpr int kMixBlock = 256;

bool isValidElement(Element element) noexcept
{
    const auto index = elementIndex(element);
    return index >= 0 && index < kNumElements;
}

int rowForElement(Element element) noexcept
{
    return *drumTreeFolderForElement(element) != '\0' ? elementIndex(element) : kSharedPercRow;
}

int clampedKit(int wanted, std::size_t numKits) noexcept
{
    return std::clamp(wanted, 0, static_cast<int>(numKits) - 1);
}

juce::Array<juce::File> sortedChildren(const juce::File& folder, int whatToFind, const juce::String& wildcard)
{
    auto children = folder.findChildFiles(whatToFind, false, wildcard);
    sortByPathIgnoringCase(children);
    return children;
}
} // namespace

bool LibraryPadsInUse::operator()(const KitLibrary& library) const noexcept
{
    for (const auto& table : library.kits)
        for (const auto& row : table)
            for (const auto& pad : row)
                if (pad != nullptr && pad.use_count() > 1)
                    return true;
    return false;
}

namespace
{
bool isLibraryFolder(const juce::File& root)
{
    return root.getFullPathName().isNotEmpty() && root.isDirectory();
}

int padCount(const KitLibrary& library)
{
    int count = 0;
    for (const auto& table : library.kits)
        for (const auto& row : table)
            count += static_cast<int>(
                std::count_if(row.begin(), row.end(), [](const PadPtr& pad) { return pad != nullptr; }));
    return count;
}
} // namespace

void KitSampler::installLibrary(KitLibrary library)
{
    const auto count = static_cast<int>(library.kits.size());
    librarySlot.publish(std::make_shared<const KitLibrary>(std::move(library)));
    numKits.store(count);
}

std::shared_ptr<const KitLibrary> KitSampler::library() const
{
    static const auto empty = std::make_shared<const KitLibrary>();
    auto published = librarySlot.latest();
    return published != nullptr ? published : empty;
}

int KitSampler::loadGenreDrumTree(const juce::File& root)
{
    KitLibrary loaded;
    if (isLibraryFolder(root))
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        for (const auto& kitFolder : sortedChildren(root, juce::File::findDirectories, "*"))
            addKit(loaded, formats, kitFolder);
    }
    const auto total = padCount(loaded);
    installLibrary(std::move(loaded));
    return total;
}

int KitSampler::loadSelectedKit(const juce::File& root, const juce::String& kitName)
{
    KitLibrary loaded;
    if (isLibraryFolder(root))
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        // The same choice a full load followed by selectKitByName makes: the first kit folder of
        // that name that holds a sound, else the first such "House", else the first kit that
        // loads at all.
        const auto folders = sortedChildren(root, juce::File::findDirectories, "*");
        const auto loadFirst = [&]
        {
            for (const auto& wanted : {kitName, juce::String("House")})
                for (const auto& kitFolder : folders)
                    if (kitFolder.getFileName().equalsIgnoreCase(wanted) && addKit(loaded, formats, kitFolder) > 0)
                        return;
            for (const auto& kitFolder : folders)
                if (addKit(loaded, formats, kitFolder) > 0)
                    return;
        };
        loadFirst();
    }
    const auto total = padCount(loaded);
    installLibrary(std::move(loaded));
    return total;
}

int KitSampler::addKit(KitLibrary& library, juce::AudioFormatManager& formats, const juce::File& kitFolder)
{
    KitTable table{};
    int kitCount = 0;
    for (int index = 0; index < kNumElements; ++index)
    {
        const juce::String folderName(drumTreeFolderForElement(elementFromIndex(index)));
        if (folderName.isEmpty())
            continue;
        const auto elementFolder = kitFolder.getChildFile(folderName);
        if (!elementFolder.isDirectory())
            continue;

        int slot = 0;
        for (const auto& file : sortedChildren(elementFolder, juce::File::findFiles, "*.wav"))
        {
            if (slot >= kNumVariations)
                break;
            if (file.getFileName().startsWith("._"))
                continue;
            if (auto pad = PadCache::forProcess().acquire(formats, file, kMaxLibrarySampleSeconds))
            {
                table[static_cast<std::size_t>(index)][static_cast<std::size_t>(slot)] = std::move(pad);
                ++slot;
                ++kitCount;
            }
        }
    }
    if (kitCount > 0)
    {
        library.kits.push_back(std::move(table));
        library.kitNames.push_back(kitFolder.getFileName());
    }
    return kitCount;
}

PadPtr KitSampler::findPad(Element element) const noexcept
{
    if (!isValidElement(element))
        return nullptr;
    {
        const SnapshotSlot<Pad>::ReadScope user(userPadSlots[static_cast<std::size_t>(elementIndex(element))]);
        if (user && user->length() >= 1)
            return user.shared();
    }
    const SnapshotSlot<KitLibrary, LibraryPadsInUse>::ReadScope library(librarySlot);
    if (!library || library->kits.empty())
        return nullptr;

    const auto& kits = library->kits;
    const auto kit = clampedKit(currentKit.load(std::memory_order_relaxed), kits.size());
    const auto row = rowForElement(element);
    const auto variation =
        std::clamp(variations[static_cast<std::size_t>(row)].load(std::memory_order_relaxed), 0, kNumVariations - 1);
    const auto& slot =
        kits[static_cast<std::size_t>(kit)][static_cast<std::size_t>(row)][static_cast<std::size_t>(variation)];
    return slot != nullptr && slot->length() >= 1 ? slot : nullptr;
}

KitSampler::Voice& KitSampler::chooseVoice() noexcept
{
    for (auto& voice : voices)
        if (!voice.active)
            return voice;

    // All voices sound: the one started longest ago gives way, since its tail has decayed the
    // most. Ages are taken modulo 2^32 so the choice stays right when the counter wraps.
    const auto ageOf = [this](const Voice& voice)
    { return static_cast<std::uint32_t>(noteCounter) - static_cast<std::uint32_t>(voice.startSerial); };
    auto* oldest = &voices.front();
    for (auto& voice : voices)
        if (ageOf(voice) > ageOf(*oldest))
            oldest = &voice;
    return *oldest;
}

void KitSampler::noteOnElement(Element element, int note, float velocity) noexcept
{
    // The pad is looked up before a voice is touched: a hit with nothing to play must not cut
    // a sounding voice.
    auto pad = findPad(element);
    if (pad == nullptr)
        return;

    auto& voice = chooseVoice();
    const auto padRate = pad->sampleRate;
    voice.active = false;
    voice.envelope = 1.0f;
    voice.position = 0.0;
    voice.increment = 1.0;
    // Drops the voice's previous pad. That is never the last reference: a replaced pad or
    // library stays on its retire list until no voice holds any of its pads.
    voice.pad = std::move(pad);

    // The negated test also sends a NaN velocity to the quietest gain.
    voice.velocityGain = !(velocity >= kMinVelocityGain) ? kMinVelocityGain : std::min(velocity, 1.0f);
    noteCounter = static_cast<int>(static_cast<std::uint32_t>(noteCounter) + 1u);
    voice.startSerial = noteCounter;
    voice.outputGroup = outputGroupFor(element);

    auto semitones = static_cast<double>(pitchSemitones);
    if (isTunedElement(element))
        semitones += note - 60;
    const auto rateRatio = sampleRate > 0.0 ? padRate / sampleRate : 1.0;
    voice.increment = std::exp2(semitones / 12.0) * rateRatio;

    const auto decaySamples = std::max(1.0, sampleRate * static_cast<double>(decayScale) * kBaseDecaySeconds);
    voice.decayPerSample = static_cast<float>(std::exp(-1.0 / decaySamples));
    voice.decayPerMixBlock = std::pow(static_cast<double>(voice.decayPerSample), kMixBlock);
    voice.active = true;
}

void KitSampler::renderVoice(Voice& voice, float* mix, int numSamples) noexcept
{
    const auto* pad = voice.pad.get();
    const auto length = pad != nullptr ? pad->length() : 0;
    if (length < 2)
    {
        voice.active = false;
        return;
    }

    const auto* samples = pad->audio.getReadPointer(0);
    const auto lastIndex = static_cast<double>(length - 1);
    const auto increment = voice.increment;
    const auto decay = voice.decayPerSample;
    const auto gain = voice.velocityGain;
    auto position = voice.position;
    auto envelope = voice.envelope;
    auto active = true;

    for (int i = 0; i < numSamples; ++i)
    {
        if (position >= lastIndex)
        {
            active = false;
            break;
        }
        const auto index = static_cast<int>(position);
        const auto fraction = static_cast<float>(position - index);
        const auto a = samples[index];
        const auto b = samples[index + 1];
        mix[i] += (a + (b - a) * fraction) * envelope * gain;
        position += increment;
        envelope *= decay;
        if (envelope < kSilenceThreshold)
        {
            active = false;
            break;
        }
    }

    voice.position = position;
    voice.envelope = envelope;
    voice.active = active;
}

namespace
{
// True when neither end condition can trigger within the next `count` samples: the read position
// stays well before the last sample and the envelope well above the silence threshold. The
// margins cover the rounding of the running sums, so such a voice may skip both checks.
bool runsThroughBlock(const KitSampler::Voice& voice, int count) noexcept
{
    const auto* pad = voice.pad.get();
    if (pad == nullptr || pad->length() < 2 || !(voice.increment > 0.0))
        return false;
    const auto lastIndex = static_cast<double>(pad->length() - 1);
    const auto endPosition = voice.position + (count + 2) * voice.increment;
    const auto endEnvelope = voice.envelope * std::min(1.0, voice.decayPerMixBlock);
    return endPosition < lastIndex && endEnvelope > kSilenceThreshold * 1.01;
}

// A voice that reads its pad one sample per output sample from a whole-number position: the
// interpolation fraction is zero, so the value is the sample itself.
bool stepsWholeSamples(const KitSampler::Voice& voice) noexcept
{
    return voice.increment == 1.0 && voice.position == std::floor(voice.position);
}

// Mixes N voices that run through the whole block, sample by sample, so their position and
// envelope recurrences advance side by side instead of one long dependency chain per voice.
// Each voice computes exactly what the checked loop computes, and the sums are added in voice
// order, so the result is the same to the bit.
template <int N, bool wholeSamples>
void renderRunningVoices(KitSampler::Voice* const* group, float* mix, int count) noexcept
{
    const float* samples[N];
    double position[N];
    double increment[N];
    float envelope[N];
    float decay[N];
    float gain[N];
    for (int k = 0; k < N; ++k)
    {
        samples[k] = group[k]->pad->audio.getReadPointer(0);
        position[k] = group[k]->position;
        increment[k] = group[k]->increment;
        envelope[k] = group[k]->envelope;
        decay[k] = group[k]->decayPerSample;
        gain[k] = group[k]->velocityGain;
    }
    if constexpr (wholeSamples)
    {
        const float* start[N];
        for (int k = 0; k < N; ++k)
            start[k] = samples[k] + static_cast<int>(position[k]);
        for (int i = 0; i < count; ++i)
        {
            auto sum = mix[i];
            for (int k = 0; k < N; ++k)
            {
                sum += start[k][i] * envelope[k] * gain[k];
                envelope[k] *= decay[k];
            }
            mix[i] = sum;
        }
        for (int k = 0; k < N; ++k)
            position[k] += count;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            auto sum = mix[i];
            for (int k = 0; k < N; ++k)
            {
                const auto index = static_cast<int>(position[k]);
                const auto fraction = static_cast<float>(position[k] - index);
                const auto a = samples[k][index];
                const auto b = samples[k][index + 1];
                sum += (a + (b - a) * fraction) * envelope[k] * gain[k];
                position[k] += increment[k];
                envelope[k] *= decay[k];
            }
            mix[i] = sum;
        }
    }
    for (int k = 0; k < N; ++k)
    {
        group[k]->position = position[k];
        group[k]->envelope = envelope[k];
    }
}

template <int N> void renderRunningGroup(KitSampler::Voice* const* group, float* mix, int count) noexcept
{
    if (std::all_of(group, group + N, [](const KitSampler::Voice* voice) { return stepsWholeSamples(*voice); }))
        renderRunningVoices<N, true>(group, mix, count);
    else
        renderRunningVoices<N, false>(group, mix, count);
}
} // namespace

void KitSampler::render(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    render(KitOutputs{&buffer, {}}, startSample, numSamples);
}

void KitSampler::render(const KitOutputs& outputs, int startSample, int numSamples) noexcept
{
    if (outputs.main == nullptr)
        return;
    startSample = std::max(0, startSample);
    numSamples = std::min(numSamples, outputs.main->getNumSamples() - startSample);
    if (numSamples < 1)
        return;

    const auto anyGroupOutput =
        std::any_of(outputs.groups.begin(), outputs.groups.end(), [](const auto* output) { return output != nullptr; });

    std::array<float, kMixBlock> mix{};
    std::array<Voice*, kNumVoices> running{};
    // Where each voice sounds in this mix block: -1 is the main output, kSilent a voice at rest.
    constexpr int kSilent = kNumOutputGroups;
    std::array<int, kNumVoices> destinations{};
    for (int done = 0; done < numSamples; done += kMixBlock)
    {
        const auto count = std::min(kMixBlock, numSamples - done);
        std::uint32_t sounding = 0; // bit d + 1 for destination d
        for (std::size_t k = 0; k < voices.size(); ++k)
        {
            const auto group = outputGroupIndex(voices[k].outputGroup);
            destinations[k] = !voices[k].active                                            ? kSilent
                              : outputs.groups[static_cast<std::size_t>(group)] != nullptr ? group
                                                                                           : -1;
            sounding |= 1u << (destinations[k] + 1);
        }
        for (int destination = -1; destination < kNumOutputGroups; ++destination)
        {
            auto* const target = destination < 0 ? outputs.main : outputs.groups[static_cast<std::size_t>(destination)];
            if (target == nullptr || startSample + done + count > target->getNumSamples())
                continue;
            // An output without a sounding voice stays as it is; only the main output with no
            // group outputs always takes the full path, so its bits never depend on routing.
            if (anyGroupOutput && (sounding & (1u << (destination + 1))) == 0)
                continue;

            std::fill_n(mix.begin(), count, 0.0f);
            // Voices are mixed in index order; consecutive voices that run through the block go
            // together, the others take the checked path one by one.
            std::size_t numRunning = 0;
            const auto flushRunning = [&]
            {
                std::size_t k = 0;
                for (; k + 4 <= numRunning; k += 4)
                    renderRunningGroup<4>(running.data() + k, mix.data(), count);
                for (; k + 2 <= numRunning; k += 2)
                    renderRunningGroup<2>(running.data() + k, mix.data(), count);
                for (; k < numRunning; ++k)
                    renderRunningGroup<1>(running.data() + k, mix.data(), count);
                numRunning = 0;
            };
            for (std::size_t k = 0; k < voices.size(); ++k)
            {
                auto& voice = voices[k];
                if (destinations[k] != destination)
                    continue;
                if (runsThroughBlock(voice, count))
                {
                    running[numRunning++] = &voice;
                    continue;
                }
                flushRunning();
                renderVoice(voice, mix.data(), count);
            }
            flushRunning();

            // With group outputs on, every output takes the same vectorised clipper; without,
            // the main output keeps the library's tanh and so its exact bits.
            if (anyGroupOutput)
                fastSoftClip(mix.data(), count);
            else
                softClip(mix.data(), count);
            for (int channel = 0; channel < target->getNumChannels(); ++channel)
                juce::FloatVectorOperations::add(target->getWritePointer(channel, startSample + done), mix.data(),
                                                 count);
        }
    }
}

void KitSampler::allNotesOff() noexcept
{
    for (auto& voice : voices)
        voice.active = false;
}

int KitSampler::getElementVariationCount(Element element) const noexcept
{
    const auto published = library();
    const auto& kits = published->kits;
    if (!isValidElement(element) || kits.empty())
        return 0;
    const auto& row = kits[static_cast<std::size_t>(clampedKit(currentKit.load(), kits.size()))]
                          [static_cast<std::size_t>(rowForElement(element))];
    return static_cast<int>(std::count_if(row.begin(), row.end(), [](const PadPtr& pad) { return pad != nullptr; }));
}

void KitSampler::selectKitByName(const juce::String& kitName) noexcept
{
    if (const auto index = resolveKitIndex(library()->kitNames, kitName); index >= 0)
        currentKit.store(index);
}

void KitSampler::setVariation(Element element, int variation) noexcept
{
    if (isValidElement(element))
        variations[static_cast<std::size_t>(elementIndex(element))].store(variation);
}

int KitSampler::getVariation(Element element) const noexcept
{
    return isValidElement(element) ? variations[static_cast<std::size_t>(elementIndex(element))].load() : 0;
}

void KitSampler::setUserPad(Element element, PadPtr pad)
{
    if (!isValidElement(element))
        return;
    userPadSlots[static_cast<std::size_t>(elementIndex(element))].publish(std::move(pad));
    releaseRetiredUserPads();
}

PadPtr KitSampler::getUserPad(Element element) const noexcept
{
    if (!isValidElement(element))
        return nullptr;
    return userPadSlots[static_cast<std::size_t>(elementIndex(element))].latest();
}

void KitSampler::releaseRetiredUserPads()
{
    for (auto& slot : userPadSlots)
        slot.collect();
    librarySlot.collect();
}

std::size_t KitSampler::retiredUserPadCount() const noexcept
{
    std::size_t count = 0;
    for (const auto& slot : userPadSlots)
        count += slot.retiredCount();
    return count;
}
} // namespace garvo
