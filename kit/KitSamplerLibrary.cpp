/*
 * Builds the sampler's library from folders on disk and resolves each note to the pad it plays.
 * The load functions walk kit folders in sorted order, and addKit fills a KitTable row for each
 * element folder. installLibrary then publishes the finished library as an immutable snapshot that
 * the audio thread reads through findPad, while the message thread keeps the kit and variation
 * choices in atomics. Replaced user pads and libraries sit on retire lists until
 * releaseRetiredUserPads finds that no voice still holds them.
 */
#include "kit/DrumLibrary.h"
#include "kit/KitSampler.h"
#include "kit/PadCache.h"
#include "kit/SampleDecoding.h"

#include <algorithm>
#include <juce_audio_formats/juce_audio_formats.h>

// What the sampler plays: the library and its loading, the kit and variation choices, the user
// pads, and the lookup of the pad a note plays. The voices and the mix are in KitSampler.cpp.

namespace garvo
{
namespace
{
// Elements without an element folder of their own play from the "Perc" row.
constexpr int kSharedPercRow = static_cast<int>(Element::Perc_1);

bool isValidElement(Element element) noexcept
{
    const auto index = elementIndex(element);
    return index >= 0 && index < kNumElements;
}

int rowForElement(Element element) noexcept
{
    // An element whose folder name is empty shares the Perc_1 row, so it also reads the variation
    // stored for Perc_1.
    return *drumTreeFolderForElement(element) != '\0' ? elementIndex(element) : kSharedPercRow;
}

int clampedKit(int wanted, std::size_t numKits) noexcept
{
    // Needs at least one kit, so callers check for an empty library first. With 3 kits, a wanted
    // index of 7 gives 2 and -1 gives 0.
    return std::clamp(wanted, 0, static_cast<int>(numKits) - 1);
}

juce::Array<juce::File> sortedChildren(const juce::File& folder, int whatToFind, const juce::String& wildcard)
{
    // Sorting makes the kit indexes and variation slots independent of the order the file system
    // lists entries in.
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
    // The count is read before the move, because the library is moved from.
    const auto count = static_cast<int>(library.kits.size());
    librarySlot.publish(std::make_shared<const KitLibrary>(std::move(library)));
    // Stored after the publish, so a reader that sees the new count finds the library already
    // published.
    numKits.store(count);
}

std::shared_ptr<const KitLibrary> KitSampler::library() const
{
    // One shared empty library, so callers never have to test for null.
    static const auto empty = std::make_shared<const KitLibrary>();
    auto published = librarySlot.latest();
    return published != nullptr ? published : empty;
}

int KitSampler::loadGenreDrumTree(const juce::File& root)
{
    KitLibrary loaded;
    // A root that is missing or not a folder still installs an empty library. The previous library
    // is then replaced and the call returns 0.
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
            // Names match ignoring case, so "dnb" finds a folder "DnB". addKit appends nothing
            // when no sound decodes, so a failed try leaves the library empty for the next one.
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

        // Only decoded files take a slot, so a file that fails leaves no gap. Files beyond the
        // fifth decoded one are ignored.
        int slot = 0;
        for (const auto& file : sortedChildren(elementFolder, juce::File::findFiles, "*.wav"))
        {
            if (slot >= kNumVariations)
                break;
            // Skips macOS "._" resource-fork files that sit beside the real samples.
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
    // Kits without a playable sound are not appended, so kit indexes count only kits that play.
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
        // A user pad with at least one sample overrides the library for its element alone; an
        // empty one falls through to the library.
        if (user && user->length() >= 1)
            return user.shared();
    }
    const SnapshotSlot<KitLibrary, LibraryPadsInUse>::ReadScope library(librarySlot);
    if (!library || library->kits.empty())
        return nullptr;

    const auto& kits = library->kits;
    const auto kit = clampedKit(currentKit.load(std::memory_order_relaxed), kits.size());
    const auto row = rowForElement(element);
    // Stored variations are unclamped, so 9 reads as 4 and -2 as 0.
    const auto variation =
        std::clamp(variations[static_cast<std::size_t>(row)].load(std::memory_order_relaxed), 0, kNumVariations - 1);
    const auto& slot =
        kits[static_cast<std::size_t>(kit)][static_cast<std::size_t>(row)][static_cast<std::size_t>(variation)];
    // Returning null makes noteOnElement skip the hit instead of taking a voice.
    return slot != nullptr && slot->length() >= 1 ? slot : nullptr;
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
    // A name that resolves to a negative index leaves the current kit as it is.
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
    // Collecting right after the publish frees every retired pad and library that no voice holds
    // any more.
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
    // Counts only the user pad slots; retired libraries are not included.
    for (const auto& slot : userPadSlots)
        count += slot.retiredCount();
    return count;
}
} // namespace garvo
