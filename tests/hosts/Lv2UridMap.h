#pragma once

#include <deque>
#include <lv2/urid/urid.h>
#include <mutex>
#include <string>
#include <unordered_map>

// The URID map and unmap a test host offers: the plug-in's JUCE maps URIs from its own threads
// too, so every call takes a lock.
namespace garvo::lv2host
{
class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const std::lock_guard lock(mutex);
        if (const auto found = ids.find(uri); found != ids.end())
            return found->second;
        uris.emplace_back(uri);
        const auto id = static_cast<LV2_URID>(uris.size());
        ids.emplace(uris.back(), id);
        return id;
    }

    const char* unmap(LV2_URID id)
    {
        const std::lock_guard lock(mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle self, const char* uri)
                            { return static_cast<UridMap*>(self)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle self, LV2_URID id)
                                { return static_cast<UridMap*>(self)->unmap(id); }};

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // a deque keeps every string where it is, for unmap's pointers
};
} // namespace garvo::lv2host
