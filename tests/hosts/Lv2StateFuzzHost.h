// The LV2 fuzzer's host: one instance of the plug-in loaded through lilv at 48 kHz, into which
// the worker restores states written as Turtle, which it plays with the transport rolling, and
// whose own state it saves through the plug-in's state interface as a host would.

#pragma once

#include "Lv2UridMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <optional>
#include <string>
#include <vector>

namespace garvo::lv2fuzz
{
inline constexpr double kRate = 48000.0;
inline constexpr std::uint32_t kBlock = 512;
inline constexpr std::size_t kAtomBytes = 1 << 16;

using garvo::lv2host::UridMap;

// A state property as the plug-in stored it.
struct Stored
{
    std::uint32_t type = 0;
    std::string value;
};

class Lv2Host
{
public:
    // Worker's main thread, as is every other member: finds the plug-in (the bundle's only one
    // when `uri` is empty) without instantiating it.
    Lv2Host(const std::string& bundle, const std::string& uri);
    ~Lv2Host();

    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // Instantiates and activates the plug-in; says what went wrong, empty when nothing did.
    [[nodiscard]] std::string start();

    // Restores a state given as the Turtle of its properties, as a host reads it from a session.
    [[nodiscard]] std::string restore(const std::string& properties);
    [[nodiscard]] std::string restoreStateString(const std::string& text);
    // The Turtle of the plug-in's state property holding `text`.
    [[nodiscard]] std::string stateProperty(const std::string& text) const;

    // The state string the plug-in saves, if it saves one.
    [[nodiscard]] std::optional<Stored> save();

    // What is wrong with the audio of a few blocks played with the host's transport rolling.
    [[nodiscard]] std::string play(int blocks);

    [[nodiscard]] std::uint32_t stringType() const { return atomString; }
    [[nodiscard]] const std::string& uri() const { return pluginUri; }

private:
    static std::string turtleEscaped(const std::string& text);
    void connectPorts();
    void writeTransport();

    std::string pluginUri;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;
    UridMap urids;
    LV2_URID stateKey = 0, atomString = 0;
    std::int32_t maxBlock = 0, minBlock = 1;
    float sampleRate = static_cast<float>(kRate);
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    alignas(8) std::array<std::uint8_t, kAtomBytes> atomIn{};
    alignas(8) std::array<std::uint8_t, kAtomBytes> atomOut{};
    std::int64_t frame = 0;
};
} // namespace garvo::lv2fuzz
