#include "export/ExportActions.h"

#include "export/MidiFileWriter.h"
#include "export/OfflineRenderer.h"

#include <atomic>
#include <unistd.h>

namespace garvo
{
namespace
{
// A hidden file beside the target that holds the bytes until they are complete, and is gone
// when its owner goes unless it was renamed. Its name is unique within the process without a
// shared random generator, so threads writing side by side never share one.
struct ScopedPartFile
{
    explicit ScopedPartFile(const juce::File& target)
        : file(target.getSiblingFile("." + target.getFileName() + "." + juce::String(static_cast<int>(::getpid())) +
                                     "-" + juce::String(nextPartNumber.fetch_add(1)) + ".part"))
    {
        file.deleteFile(); // a leftover of a killed process with the same id is not appended to
    }
    ~ScopedPartFile() { file.deleteFile(); }
    ScopedPartFile(const ScopedPartFile&) = delete;
    ScopedPartFile& operator=(const ScopedPartFile&) = delete;

    const juce::File file;
    static inline std::atomic<juce::uint64> nextPartNumber{0};
};

juce::String reasonOrFallback(const juce::String& reason, const char* fallback)
{
    return reason.isNotEmpty() ? reason : juce::String(fallback);
}

// Writes one file of an action and records the outcome. Empty bytes (no WAV writer) skip the
// file and leave any older file of that name in place.
void writeInto(ExportResult& result, const juce::File& target, const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return;
    if (auto failure = writeFileAtomically(target, bytes))
        result.failures.push_back(std::move(*failure));
    else
        result.written.push_back(target);
}
} // namespace

juce::String ExportResult::describeFailures() const
{
    juce::StringArray lines;
    for (const auto& failure : failures)
        lines.add("Could not write " + failure.file.getFullPathName() + ": " + failure.reason);
    return lines.joinIntoString("\n");
}

std::optional<WriteFailure> writeFileAtomically(const juce::File& target, const std::vector<unsigned char>& bytes,
                                                WriteSync sync)
{
    if (bytes.empty())
        return std::nullopt;
    if (target.isDirectory())
        return WriteFailure{target, "a folder of that name is in the way"};

    // The temporary file sits in the target's folder so that the final step is a rename within
    // one file system, which replaces the old file in one go.
    const ScopedPartFile part(target);
    {
        // Unbuffered, so a failed write shows in the status at once rather than when the stream closes.
        juce::FileOutputStream out(part.file, 0);
        if (out.failedToOpen())
            return WriteFailure{target,
                                reasonOrFallback(out.getStatus().getErrorMessage(), "the file could not be created")};
        const bool wrote = out.write(bytes.data(), bytes.size());
        if (sync == WriteSync::waitForDisk)
            out.flush();
        if (!wrote || out.getStatus().failed())
            return WriteFailure{target,
                                reasonOrFallback(out.getStatus().getErrorMessage(), "the data could not be written")};
    }
    if (!part.file.replaceFileIn(target))
        return WriteFailure{target, "the finished file could not be moved into place"};
    return std::nullopt;
}

ExportResult exportMidi(const juce::File& destination, const Pattern& pattern)
{
    ExportResult result;
    result.folder = destination;
    writeInto(result, destination.getChildFile(kPatternMidiFileName), fullKitMidiBytes(pattern));
    return result;
}

ExportResult exportAudio(const juce::File& destination, const Pattern& pattern, const KitSnapshot& kit, RenderMode mode)
{
    ExportResult result;
    result.folder = destination;
    writeInto(result, destination.getChildFile(kPatternWavFileName), renderPatternWav(pattern, nullptr, kit, mode));
    return result;
}

ExportResult exportKit(const juce::File& destination, const Pattern& pattern, const KitSnapshot& kit, RenderMode mode)
{
    return exportKitInto(destination.getChildFile(kKitFolderName), pattern, kit, mode);
}

ExportResult exportKitInto(const juce::File& kitFolder, const Pattern& pattern, const KitSnapshot& kit, RenderMode mode)
{
    ExportResult result;
    result.folder = kitFolder;
    const auto created = kitFolder.createDirectory();
    if (!kitFolder.isDirectory())
    {
        // Without the folder every file would fail the same way: report the folder once, render nothing.
        result.failures.push_back(
            {kitFolder, reasonOrFallback(created.getErrorMessage(), "the folder could not be created")});
        return result;
    }

    writeInto(result, kitFolder.getChildFile(kKitMixFileName), renderPatternWav(pattern, nullptr, kit, mode));
    writeInto(result, kitFolder.getChildFile(kKitMidiFileName), fullKitMidiBytes(pattern));
    for (const auto element : lanesWithHits(pattern))
        writeInto(result, kitFolder.getChildFile(juce::String(elementName(element)) + ".wav"),
                  renderElementWav(pattern, element, kit, mode));
    return result;
}

std::vector<Element> lanesWithHits(const Pattern& pattern)
{
    std::vector<Element> lanes;
    for (int index = 0; index < kNumElements; ++index)
    {
        const auto element = elementFromIndex(index);
        const auto lane = pattern.hits.find(element);
        if (lane != pattern.hits.end() && !lane->second.empty())
            lanes.push_back(element);
    }
    return lanes;
}

juce::String laneDragFileName(Element element, bool asWav)
{
    return juce::String(elementName(element)) + (asWav ? ".wav" : ".mid");
}

ExportResult exportLaneDragFile(const juce::File& destination, const Pattern& pattern, const KitSnapshot& kit,
                                Element element, bool asWav, RenderMode mode)
{
    ExportResult result;
    result.folder = destination;
    const auto bytes = asWav ? renderElementWav(pattern, element, kit, mode) : elementMidiBytes(pattern, element);
    writeInto(result, destination.getChildFile(laneDragFileName(element, asWav)), bytes);
    return result;
}

juce::String dragFormatButtonText(bool dragAsWav)
{
    return dragAsWav ? "DRAG: WAV" : "DRAG: MIDI";
}
} // namespace garvo
