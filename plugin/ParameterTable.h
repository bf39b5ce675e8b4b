#pragma once

#include "export/KitSnapshot.h"
#include "plugin/ParameterIds.h"
#include "rhythm/Pipeline.h"

#include <array>
#include <cstddef>
#include <string_view>

// The processor's parameters, written once: the parameter layout hosts see, the command line's
// pattern options and their help text are all built from this table, so a range or a default can
// never differ between the plug-in and the CLI. Hosts identify a parameter by its ID and version
// hint and saved states store plain values, so a row's ID, range and order must never change once
// released; a new parameter goes at the end with a higher version hint.
namespace garvo::parameters
{
enum class Kind
{
    choice,      // an index into a list of names
    wholeNumber, // an integer parameter
    number,      // a float parameter
    toggle       // on (1) or off (0)
};

// Where a choice parameter's names come from.
enum class ChoiceList
{
    none,
    genres,       // garvo::genreNames(), in display order
    kitCharacters // garvo::kKitCharacterNames
};

// How the command line takes a parameter as a pattern option. Rows without a flag are not
// pattern options.
struct CommandLineOption
{
    const char* flag = nullptr;      // e.g. "--seed"
    const char* valueName = nullptr; // what the help calls the value: "N"
    const char* unit = nullptr;      // said after the range in the help: "percent"
    const char* meaning = nullptr;   // said in the help instead of the range (choices)
};

struct Parameter
{
    const char* id;
    const char* name; // as hosts show it
    Kind kind;
    // Plain values. A choice runs from 0 to its number of names minus one, a toggle from 0 to 1.
    float minimum;
    float maximum;
    float step; // the interval hosts snap to
    float defaultValue;
    ChoiceList choices = ChoiceList::none;
    int versionHint = 1;
    // Whether a change makes a new pattern (see garvo::paramId::generation).
    bool makesNewPattern = false;
    CommandLineOption commandLine{};
};

// The last index of each choice list. The genre list is built at run time; a test checks the count.
inline constexpr float kLastGenre = 29.0f;
inline constexpr auto kLastKitCharacter = static_cast<float>(kKitCharacterNames.size() - 1);
// The kit's transposition either way, in semitones; offline renders clamp to the same limit.
inline constexpr float kPitchLimit = kMaxKitPitchSemitones;

// In the order hosts list them. "new" marks the rows that make a new pattern.
// clang-format off
inline constexpr std::array<Parameter, 10> kTable{{
    // id                   name         kind               min           max                step    default choices                    hint new    command line
    {paramId::genre,        "Genre",     Kind::choice,      0.0f,         kLastGenre,        1.0f,   0.0f,   ChoiceList::genres,        1,   true,  {"--genre", "NAME", nullptr, "genre, one of the names of 'garvo-rhythm genres'"}},
    {paramId::seed,         "Seed",      Kind::wholeNumber, 1.0f,         999999.0f,         1.0f,   1.0f,   ChoiceList::none,          1,   true,  {"--seed", "N"}},
    {paramId::density,      "Density",   Kind::number,      0.0f,         1.0f,              0.001f, 0.6f,   ChoiceList::none,          1,   true,  {"--density", "D"}},
    {paramId::swing,        "Swing",     Kind::number,      50.0f,        65.0f,             0.1f,   54.0f,  ChoiceList::none,          1,   true,  {"--swing", "S", "percent"}},
    {paramId::looseness,    "Looseness", Kind::number,      0.0f,         1.0f,              0.001f, 0.4f,   ChoiceList::none,          1,   true,  {"--looseness", "L"}},
    {paramId::bars,         "Bars",      Kind::wholeNumber, 1.0f,         8.0f,              1.0f,   2.0f,   ChoiceList::none,          1,   true,  {"--bars", "B"}},
    {paramId::kitCharacter, "Kit",       Kind::choice,      0.0f,         kLastKitCharacter, 1.0f,   0.0f,   ChoiceList::kitCharacters, 1,   false, {}},
    {paramId::outGain,      "Output",    Kind::number,      -24.0f,       24.0f,             0.1f,   0.0f,   ChoiceList::none,          1,   false, {}},
    {paramId::kitPitch,     "Pitch",     Kind::number,      -kPitchLimit, kPitchLimit,       1.0f,   0.0f,   ChoiceList::none,          1,   false, {}},
    {paramId::audioOn,      "Audio",     Kind::toggle,      0.0f,         1.0f,              1.0f,   1.0f,   ChoiceList::none,          1,   false, {}},
}};
// clang-format on

// The row of a parameter ID; a compile error for an ID the table does not have.
consteval const Parameter& row(std::string_view id)
{
    for (const auto& parameter : kTable)
        if (id == parameter.id)
            return parameter;
    throw "not a parameter ID";
}

// The row whose command-line flag this is, or nothing.
[[nodiscard]] constexpr const Parameter* rowForFlag(std::string_view flag) noexcept
{
    for (const auto& parameter : kTable)
        if (parameter.commandLine.flag != nullptr && flag == parameter.commandLine.flag)
            return &parameter;
    return nullptr;
}

// The generation values of a fresh instance, as the pattern pipeline takes them.
[[nodiscard]] constexpr GenerationSettings defaultGenerationSettings() noexcept
{
    GenerationSettings settings;
    settings.genreIndex = static_cast<int>(row(paramId::genre).defaultValue);
    settings.seed = static_cast<int>(row(paramId::seed).defaultValue);
    settings.density = row(paramId::density).defaultValue;
    settings.swing = row(paramId::swing).defaultValue;
    settings.looseness = row(paramId::looseness).defaultValue;
    settings.bars = static_cast<int>(row(paramId::bars).defaultValue);
    return settings;
}

namespace detail
{
consteval bool generationListMatchesTable()
{
    std::size_t next = 0;
    for (const auto& parameter : kTable)
        if (parameter.makesNewPattern)
        {
            if (next == std::size(paramId::generation) ||
                std::string_view(parameter.id) != std::string_view(paramId::generation[next]))
                return false;
            ++next;
        }
    return next == std::size(paramId::generation);
}

consteval bool defaultsAreInRange()
{
    for (const auto& parameter : kTable)
        if (parameter.defaultValue < parameter.minimum || parameter.defaultValue > parameter.maximum ||
            !(parameter.step > 0.0f))
            return false;
    return true;
}
} // namespace detail

static_assert(detail::generationListMatchesTable(),
              "paramId::generation must list the rows that make a new pattern, in table order");
static_assert(detail::defaultsAreInRange());
// GenerationSettings{} is what the pattern tests and tools start from: the same pattern a fresh
// instance plays.
static_assert(
    []
    {
        constexpr GenerationSettings fresh{};
        constexpr auto table = defaultGenerationSettings();
        return fresh.genreIndex == table.genreIndex && fresh.seed == table.seed && fresh.density == table.density &&
               fresh.swing == table.swing && fresh.looseness == table.looseness && fresh.bars == table.bars;
    }(),
    "GenerationSettings' defaults must be the parameters' defaults");
} // namespace garvo::parameters
