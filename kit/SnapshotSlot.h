#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace garvo
{
// Hands immutable data from the message thread to the audio thread without a lock.
//
// The message thread publishes a new snapshot; the audio thread reads the current one inside a
// ReadScope, which it can always enter and which never waits, allocates or frees. A replaced
// snapshot is kept on a retire list and freed on the message thread, once the audio thread can no
// longer be reading it and nothing the audio thread holds still refers to it (`StillInUse`, for
// snapshots whose parts, such as sample pads, the audio thread keeps copies of).
//
// The reader announces the snapshot it is about to read in `hazard` and checks that it is still
// the published one; the writer frees a retired snapshot only when it is not announced. With
// sequentially consistent atomics either the reader sees the new snapshot and retries, or the
// writer sees the announcement and keeps the old one for a later collection.
//
// One audio-thread reader per slot. The writer's side (publish, latest, collect) may be used from
// any other thread: it keeps its own lock, which the audio thread never takes.
template <typename T> struct NeverHeldElsewhere
{
    bool operator()(const T&) const noexcept { return false; }
};

template <typename T, typename StillInUse = NeverHeldElsewhere<T>> class SnapshotSlot
{
public:
    using Pointer = std::shared_ptr<const T>;

    SnapshotSlot() = default;
    SnapshotSlot(const SnapshotSlot&) = delete;
    SnapshotSlot& operator=(const SnapshotSlot&) = delete;
    ~SnapshotSlot() { live.store(nullptr); }

    // Any thread but the audio thread. Replaces the published snapshot (null publishes "nothing") and frees what
    // the audio thread has let go of.
    void publish(Pointer next)
    {
        const std::scoped_lock lock(writerLock);
        auto holder = std::make_unique<Holder>(Holder{std::move(next)});
        live.store(holder.get());
        if (current != nullptr)
            retired.push_back(std::move(current));
        current = std::move(holder);
        collectLocked();
    }

    // Any thread but the audio thread. The published snapshot, shared (no copy of the data).
    [[nodiscard]] Pointer latest() const
    {
        const std::scoped_lock lock(writerLock);
        return current != nullptr ? current->data : nullptr;
    }

    // Any thread but the audio thread. Frees retired snapshots the audio thread can no longer reach; returns how
    // many are still waiting.
    std::size_t collect()
    {
        const std::scoped_lock lock(writerLock);
        return collectLocked();
    }

    [[nodiscard]] std::size_t retiredCount() const
    {
        const std::scoped_lock lock(writerLock);
        return retired.size();
    }

    // Audio thread. The published snapshot for as long as the scope lives; empty when nothing is
    // published. `shared()` may be copied (a reference count, no allocation) when the audio thread
    // must keep part of the data beyond the scope, as a voice keeps its sample.
    class ReadScope
    {
    public:
        explicit ReadScope(const SnapshotSlot& slotToRead) noexcept : slot(slotToRead)
        {
            for (;;)
            {
                auto* const candidate = slot.live.load();
                slot.hazard.store(candidate);
                if (slot.live.load() == candidate)
                {
                    holder = candidate;
                    break;
                }
            }
        }
        ~ReadScope() { slot.hazard.store(nullptr); }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

        [[nodiscard]] const T* get() const noexcept { return holder != nullptr ? holder->data.get() : nullptr; }
        [[nodiscard]] const Pointer& shared() const noexcept { return holder != nullptr ? holder->data : empty; }
        const T* operator->() const noexcept { return get(); }
        explicit operator bool() const noexcept { return get() != nullptr; }

    private:
        const SnapshotSlot& slot;
        const typename SnapshotSlot::Holder* holder = nullptr;
        static inline const Pointer empty{};
    };

private:
    struct Holder
    {
        Pointer data;
    };

    std::size_t collectLocked()
    {
        const auto* const announced = hazard.load();
        std::erase_if(retired,
                      [announced](const std::unique_ptr<Holder>& holder)
                      {
                          if (holder.get() == announced)
                              return false;
                          // The audio thread drops its references with the reference count's
                          // release, and the free goes through the count's acquire, so its last
                          // reads of the data come before the free.
                          return holder->data == nullptr ||
                                 (holder->data.use_count() == 1 && !StillInUse{}(*holder->data));
                      });
        return retired.size();
    }
    std::atomic<const Holder*> live{nullptr};
    mutable std::atomic<const Holder*> hazard{nullptr};
    mutable std::mutex writerLock;
    std::unique_ptr<Holder> current;
    std::vector<std::unique_ptr<Holder>> retired;
};
} // namespace garvo
