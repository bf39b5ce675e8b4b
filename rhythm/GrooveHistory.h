#pragma once

#include "rhythm/GrooveShape.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace garvo
{
// What an undo step brings back: the seed and the shape of every lane.
struct GrooveState
{
    int seed = 1;
    GrooveShape shape;

    bool operator==(const GrooveState&) const = default;
};

// Undo and redo of regenerations and lane edits, as a list of the states before each step.
class GrooveHistory
{
public:
    static constexpr std::size_t kCapacity = 200;

    // Records the state a new step starts from; the redo list is dropped.
    void record(GrooveState before)
    {
        undoList.push_back(std::move(before));
        if (undoList.size() > kCapacity)
            undoList.pop_front();
        redoList.clear();
    }

    // The state to return to, given the current one (which redo can bring back).
    [[nodiscard]] std::optional<GrooveState> undo(GrooveState current)
    {
        if (undoList.empty())
            return std::nullopt;
        auto previous = std::move(undoList.back());
        undoList.pop_back();
        redoList.push_back(std::move(current));
        return previous;
    }

    [[nodiscard]] std::optional<GrooveState> redo(GrooveState current)
    {
        if (redoList.empty())
            return std::nullopt;
        auto next = std::move(redoList.back());
        redoList.pop_back();
        undoList.push_back(std::move(current));
        return next;
    }

    [[nodiscard]] bool canUndo() const noexcept { return !undoList.empty(); }
    [[nodiscard]] bool canRedo() const noexcept { return !redoList.empty(); }
    void clear() noexcept
    {
        undoList.clear();
        redoList.clear();
    }

private:
    std::deque<GrooveState> undoList;
    std::deque<GrooveState> redoList;
};
} // namespace garvo
