#include "kit/PadCache.h"

#include "kit/SampleDecoding.h"

#include <algorithm>
#include <sys/stat.h>

namespace garvo
{
namespace
{
// Sweeping is cheap but not free; below this size the map is left alone.
constexpr std::size_t kMinSweepSize = 1024;

std::int64_t nanosecondsOf(const timespec& time) noexcept
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

// A handle on a shared pad with a reference count of its own: the handle owns one reference to the
// shared pad, and its copies count only among themselves.
PadPtr ownHandle(PadPtr shared)
{
    if (shared == nullptr)
        return nullptr;
    const auto owner = std::make_shared<const PadPtr>(std::move(shared));
    return PadPtr(owner, owner->get());
}
} // namespace

PadCache& PadCache::forProcess()
{
    static PadCache cache;
    return cache;
}

std::optional<PadCache::FileVersion> PadCache::versionOf(const juce::File& file, double maxSeconds)
{
    auto path = file.getFullPathName().toStdString();
    struct stat status = {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // The change time catches a rewrite that kept the size and put the old modification time
    // back, as copy tools that preserve times do; the inode catches a file replaced by another.
    return FileVersion{std::move(path),
                       maxSeconds,
                       static_cast<std::int64_t>(status.st_size),
                       nanosecondsOf(status.st_mtim),
                       nanosecondsOf(status.st_ctim),
                       static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)};
}

PadPtr PadCache::acquire(juce::AudioFormatManager& formats, const juce::File& file, double maxSeconds)
{
    const auto before = versionOf(file, maxSeconds);
    if (!before)
        return decodeSampleFile(formats, file, maxSeconds);
    if (auto live = findLive(*before))
        return ownHandle(std::move(live));

    // The lock is not held while decoding, so other instances' loads go on meanwhile.
    auto decoded = decodeSampleFile(formats, file, maxSeconds);
    if (decoded == nullptr)
        return nullptr;
    // A file written to while it was read holds neither version for sure; it is not shared.
    if (versionOf(file, maxSeconds) != before)
        return decoded;
    return ownHandle(store(*before, std::move(decoded)));
}

PadPtr PadCache::findLive(const FileVersion& version) const
{
    const std::scoped_lock guard(lock);
    const auto found = entries.find(version);
    return found != entries.end() ? found->second.lock() : nullptr;
}

PadPtr PadCache::store(const FileVersion& version, PadPtr decoded)
{
    const std::scoped_lock guard(lock);
    auto& entry = entries[version];
    if (auto earlier = entry.lock())
        return earlier;
    entry = decoded;

    if (entries.size() >= std::max(sweepAt, kMinSweepSize))
    {
        std::erase_if(entries, [](const auto& item) { return item.second.expired(); });
        sweepAt = 2 * entries.size();
    }
    return decoded;
}

std::size_t PadCache::livePadCount() const
{
    const std::scoped_lock guard(lock);
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const auto& item) { return !item.second.expired(); }));
}
} // namespace garvo
