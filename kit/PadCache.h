#pragma once

#include "kit/Pad.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <juce_audio_formats/juce_audio_formats.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace garvo
{
// Decoded library samples, shared by every KitSampler of the process. Every instance of the plug-in
// loads the same library, and a copy per instance would cost tens of megabytes and a full decode
// each time; pads never change once decoded, so one copy serves them all.
//
// The cache holds its pads weakly: a pad lives while some instance's library (or a voice) holds
// it, and is decoded afresh once none does. A file is known by its path and by what the file
// system says of its contents (size, modification and change times, inode), so a sample rewritten
// on disk is decoded again for the next load, while instances holding the old pad keep playing it.
//
// User samples do not go through here: each instance keeps its own.
class PadCache
{
public:
    // Any thread. The cache of this process.
    [[nodiscard]] static PadCache& forProcess();

    PadCache(const PadCache&) = delete;
    PadCache& operator=(const PadCache&) = delete;

    // Any thread but the audio thread: it takes a lock and may decode the file. The pad
    // decodeSampleFile would give (null on any failure), shared with every live holder of the same
    // file's pad. Each call returns a handle of its own: its use count counts only the copies made
    // from it, so an owner that tells from that count whether its pads are still played (a
    // KitSampler's replaced libraries) is not held up by other libraries sharing the sample.
    [[nodiscard]] PadPtr acquire(juce::AudioFormatManager& formats, const juce::File& file, double maxSeconds);

    // Any thread but the audio thread. How many decoded pads are alive and shared through here.
    [[nodiscard]] std::size_t livePadCount() const;

private:
    PadCache() = default;

    // Which file, in which state, decoded to which length.
    struct FileVersion
    {
        std::string path;
        double maxSeconds = 0.0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedNanoseconds = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;

        auto operator<=>(const FileVersion&) const = default;
    };

    [[nodiscard]] static std::optional<FileVersion> versionOf(const juce::File& file, double maxSeconds);
    [[nodiscard]] PadPtr findLive(const FileVersion& version) const;
    // Stores a freshly decoded pad unless another thread stored one for the same version first;
    // returns the pad to share.
    [[nodiscard]] PadPtr store(const FileVersion& version, PadPtr decoded);

    mutable std::mutex lock;
    std::map<FileVersion, std::weak_ptr<const Pad>> entries;
    // Entries of freed pads are swept out when the map has grown to this size.
    std::size_t sweepAt = 0;
};
} // namespace garvo
