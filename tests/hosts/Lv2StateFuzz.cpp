// Restores thousands of damaged states into the built LV2 plug-in through lilv, as an LV2 host
// opening a damaged session would. JUCE's LV2 wrapper keeps the plug-in's state in one string
// property, "<number of bytes>.<base 64>"; the cases damage that number (negative, huge, not a
// number), the characters after it, the plug-in's own part inside (the damage the VST3 fuzzer
// uses), and the property's type, and add a program index of any value. After each one the
// plug-in plays a few blocks with the host's transport rolling, and then:
//   - every sample that comes out is finite;
//   - the state it saves holds the ten parameters and one set of variations and nothing else, is
//     at most 4 KB, comes out the same when saved again, and again after lilv restores it.
// Cases run in worker processes (StateFuzzDriver.h), so a case that crashes or hangs the plug-in
// is reported by its number and damage and the run goes on.
//
//   garvo_lv2_state_fuzz --bundle DIR [--uri URI] [--cases N] [--seed N] [--case-timeout S] [--runner CMD]

#include "Lv2StateFuzzHost.h"
#include "StateDamage.h"
#include "StateFuzzDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using garvo::fuzz::Bytes;
using garvo::fuzz::Damaged;
using garvo::fuzz::PartDamage;
using garvo::fuzz::Rng;
using garvo::lv2fuzz::Lv2Host;

constexpr std::size_t kMaxSavedBytes = 4096;

std::string base64Of(const Bytes& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding().toStdString();
}

// A case is the Turtle of the state's properties and what was done to it.
struct Case
{
    std::string properties;
    std::string what;
};

Case makeCase(std::uint64_t seed, int index, const Lv2Host& host, const std::string& validXml)
{
    Rng rng(seed, index);
    constexpr int partKinds = static_cast<int>(PartDamage::count);
    const auto kind = index % (partKinds + 3);

    if (kind < partKinds)
    {
        const auto damaged = garvo::fuzz::damagePluginPart(rng, validXml, static_cast<PartDamage>(kind));
        return {host.stateProperty(base64Of(damaged.bytes)), damaged.what};
    }

    const auto valid = base64Of(garvo::fuzz::wrapXml(validXml));
    const auto dot = valid.find('.');
    const auto count = valid.substr(0, dot);
    const auto payload = valid.substr(dot + 1);
    if (kind == partKinds)
    {
        const auto wrong = rng.pick(std::vector<std::string>{
            "-1", "-5", "-2147483648", "2147483647", "4294967295", "4294967296", "99999999999999999999", "2000000000",
            "", "abc", "0", " 12", "+7", "1e9", std::to_string(std::stoul(count) + 1),
            std::to_string(std::stoul(count) * 4), std::to_string(rng.next())});
        return {host.stateProperty(wrong + "." + payload), "byte count " + (wrong.empty() ? "missing" : wrong)};
    }
    if (kind == partKinds + 1)
    {
        std::string text = valid;
        std::string what;
        switch (rng.between(0, 5))
        {
        case 0:
            text = payload;
            what = "no byte count";
            break;
        case 1:
            text.resize(static_cast<std::size_t>(rng.between(0, static_cast<long>(text.size()))));
            what = "text cut off at " + std::to_string(text.size());
            break;
        case 2:
            for (auto changes = rng.between(1, 20); changes > 0; --changes)
                text[static_cast<std::size_t>(rng.between(0, static_cast<long>(text.size()) - 1))] =
                    static_cast<char>(rng.between(1, 255));
            what = "characters changed";
            break;
        case 3:
            text = count + "." + payload + std::string(static_cast<std::size_t>(rng.between(1, 1 << 20)), 'A');
            what = "characters appended";
            break;
        case 4:
            text.clear();
            for (auto size = rng.between(0, 4000); size > 0; --size)
                text += static_cast<char>(rng.between(1, 255));
            what = "random text";
            break;
        default:
            text = count + "." + count + "." + payload;
            what = "two dots";
            break;
        }
        return {host.stateProperty(text), what};
    }
    // The property's type, or a program index instead of a state.
    const auto& uri = host.uri();
    switch (rng.between(0, 4))
    {
    case 0:
        return {"        <" + uri + ":StateString> \"" + std::to_string(rng.between(-100, 100)) + "\"^^xsd:int",
                "state string stored as an int"};
    case 1:
        return {"        <" + uri + ":StateString> \"" + base64Of(garvo::fuzz::wrapXml(validXml)) + "\"@en",
                "state string with a language"};
    case 2:
        return {"        <" + uri + ":StateString> \"AAECAwQ=\"^^xsd:base64Binary", "state string stored as bytes"};
    case 3:
    {
        const auto program = rng.pick(std::vector<long>{-1, 0, 1, 7, 2147483647, -2147483647});
        return {"        <" + uri + ":Program> \"" + std::to_string(program) + "\"^^xsd:int",
                "program index " + std::to_string(program)};
    }
    default:
        return {"        <" + uri + ":Unknown> \"1\"", "no state string"};
    }
}

std::string checkSaved(Lv2Host& host)
{
    const auto saved = host.save();
    if (!saved.has_value() || saved->type != host.stringType())
        return "the plug-in saves no state string";
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(juce::String(saved->value.c_str())))
        return "the saved state string is not JUCE's base 64";
    if (block.getSize() > kMaxSavedBytes)
        return "saves " + std::to_string(block.getSize()) + " bytes";
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    const auto xml = juce::parseXML(juce::String(garvo::fuzz::xmlTextOf(Bytes(data, data + block.getSize()))));
    if (xml == nullptr)
        return "the saved state is not XML";
    int parameters = 0, variations = 0, others = 0;
    for (const auto* child : xml->getChildIterator())
        ++(child->hasTagName("PARAM") ? parameters : child->hasTagName("elementVariations") ? variations : others);
    if (parameters != 10 || variations != 1 || others != 0 || xml->getNumAttributes() != 0)
        return "the saved state holds " + std::to_string(parameters) + " parameters, " + std::to_string(variations) +
               " variation sets and " + std::to_string(others) + " other elements";

    const auto again = host.save();
    if (!again.has_value() || again->value != saved->value)
        return "saving twice gives two different states";
    if (const auto problem = host.restoreStateString(saved->value.c_str()); !problem.empty())
        return problem;
    const auto restored = host.save();
    if (!restored.has_value() || restored->value != saved->value)
        return "the saved state comes back different after lilv restores it";
    return {};
}

int runWorker(const garvo::fuzz::Options& options, const std::string& bundle, const std::string& uri,
              long memoryLimitMb)
{
    garvo::fuzz::limitWorkerMemory(memoryLimitMb);
    garvo::fuzz::Reporter report(options.reportFd);
    Lv2Host host(bundle, uri);
    if (const auto problem = host.start(); !problem.empty())
    {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    const auto valid = host.save();
    juce::MemoryBlock block;
    if (!valid.has_value() || !block.fromBase64Encoding(juce::String(valid->value.c_str())))
    {
        std::fprintf(stderr, "the plug-in's own state is not a state string\n");
        return 2;
    }
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    const auto validXml = garvo::fuzz::xmlTextOf(Bytes(data, data + block.getSize()));

    garvo::fuzz::runWorkerCases(
        options, report, [&](int index) { return makeCase(options.seed, index, host, validXml); },
        [&](const auto& damaged)
        {
            auto problem = host.restore(damaged.properties);
            if (problem.empty())
                problem = host.play(4);
            if (problem.empty())
                problem = checkSaved(host);
            return problem;
        });
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    auto options = garvo::fuzz::parseOptions(argc, argv);
    std::string bundle, uri;
    long memoryLimitMb = 4096;
    for (std::size_t i = 0; i + 1 < options.extra.size(); ++i)
    {
        if (options.extra[i] == "--bundle")
            bundle = options.extra[i + 1];
        else if (options.extra[i] == "--uri")
            uri = options.extra[i + 1];
        else if (options.extra[i] == "--memory-limit-mb")
            memoryLimitMb = std::atol(options.extra[i + 1].c_str());
    }
    if (bundle.empty())
    {
        std::fprintf(stderr, "usage: %s --bundle DIR [--uri URI] [--cases N] [--seed N]\n", argv[0]);
        return 2;
    }
    if (!options.worker)
        return garvo::fuzz::runCases(argv[0], options, "LV2 state fuzz");
    // The plug-in's JUCE would otherwise connect to ":0", which may be another test's X server.
    if (std::getenv("DISPLAY") == nullptr)
        setenv("DISPLAY", ":65535", 1);
    return runWorker(options, bundle, uri, memoryLimitMb);
}
