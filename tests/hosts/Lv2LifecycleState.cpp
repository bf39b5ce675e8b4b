// Saving and restoring the plug-in's state through lilv as a host does, the states the host
// writes itself (one edited to the parameters' maxima, damaged and odd ones), and the checks on
// what the plug-in saves after restoring them.

#include "Lv2LifecycleFailure.h"
#include "Lv2LifecycleHost.h"
#include "Lv2LifecycleStateText.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <regex>

namespace garvo::lv2lifecycle
{
// Asks lilv to build a state from the running instance, with map and unmap as features. Control
// port values are read from controlInputs through getValue. A null state or one with no properties
// fails the run.
LilvState* Lv2Host::saveState(LilvInstance* instance)
{
    const LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    const LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    const LV2_Feature* features[]{&mapFeature, &unmapFeature, nullptr};
    // Captures nothing, so it converts to the plain function pointer lilv wants. The host arrives
    // as the user-data pointer. A symbol no control input has gives size 0, type 0 and null.
    auto getValue = [](const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& host = *static_cast<Lv2Host*>(self);
        for (const auto& control : host.controlInputs)
            if (control.symbol == symbol)
            {
                *size = sizeof(float);
                *type = host.uris.atomFloat;
                return &control.value;
            }
        *size = 0;
        *type = 0;
        return nullptr;
    };
    // No scratch, copy, link or save directories are given.
    LilvState* state =
        lilv_state_new_from_instance(plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr, getValue,
                                     this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    if (state == nullptr)
        fail("lilv could not save the plug-in's state");
    // Zero properties means the plug-in stored nothing through its state interface.
    if (lilv_state_get_num_properties(state) == 0)
        fail("the plug-in saved a state without properties");
    return state;
}

// Restores a state into the instance through lilv. Port values are written into controlInputs by
// setValue.
void Lv2Host::restoreState(LilvInstance* instance, const LilvState* state, CycleCounts& counts)
{
    const LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    const LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    const LV2_Feature* features[]{&mapFeature, &unmapFeature, nullptr};
    // Port values are set as jalv sets them: whatever number the state holds, unclamped.
    auto setValue = [](const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Lv2Host*>(self);
        float number = 0.0f;
        // Only 32-bit floats, 64-bit doubles and 32-bit ints are taken. A double is narrowed to
        // float and an int 3 becomes 3.0f. Any other type or size leaves the ports as they are.
        if (type == host.uris.atomFloat && size == sizeof(float))
            std::memcpy(&number, value, sizeof(float));
        else if (type == host.uris.atomDouble && size == sizeof(double))
        {
            double wide = 0.0;
            std::memcpy(&wide, value, sizeof(double));
            number = static_cast<float>(wide);
        }
        else if (type == host.uris.atomInt && size == sizeof(int32_t))
        {
            int32_t whole = 0;
            std::memcpy(&whole, value, sizeof(int32_t));
            number = static_cast<float>(whole);
        }
        else
            return;
        // Every control input with a matching symbol gets the value.
        for (auto& control : host.controlInputs)
            if (control.symbol == symbol)
                control.value = number;
    };
    lilv_state_restore(state, instance, setValue, this, 0, features);
    keepControlValues = true;
    ++counts.restores;
}

// Wraps the properties as a pset:Preset of this plug-in. portValues is spliced between
// lv2:appliesTo and state:state, so it must be empty or a Turtle fragment ending in " ;\n", as the
// last of damagedStates' cases does. stateProperties goes inside the blank node's brackets.
LilvState* Lv2Host::stateFromTurtle(const std::string& stateProperties, const std::string& portValues)
{
    const std::string turtle = "@prefix lv2: <" LV2_CORE_PREFIX "> .\n"
                               "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n"
                               "@prefix state: <" LV2_STATE_PREFIX "> .\n"
                               "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                               "<urn:garvo:test-state> a pset:Preset ;\n"
                               "    lv2:appliesTo <" +
                               pluginUri + "> ;\n" + portValues + "    state:state [ " + stateProperties + " ] .\n";
    // Returns null when the Turtle does not parse or describes no state.
    LilvState* state = lilv_state_new_from_string(world, &urids.mapFeature, turtle.c_str());
    if (state == nullptr)
        fail("lilv could not read a state written by this host:\n" + turtle);
    return state;
}

std::string Lv2Host::turtleOf(const LilvState* state)
{
    // The text is allocated by lilv, hence lilv_free. A null result becomes an empty string.
    char* text = lilv_state_to_string(world, &urids.mapFeature, &urids.unmapFeature, state, "urn:garvo:saved", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free(text);
    return result;
}

// The XML inside a saved state: the state's one string literal, decoded.
std::string Lv2Host::savedXml(const LilvState* state)
{
    const auto turtle = turtleOf(state);
    // Captures the first quoted literal that directly follows the first predicate inside
    // state:state. The capture stops at the first double quote, so an escaped quote ends it. For
    // `state:state [ <u:StateString> "12.ab"` it captures "12.ab".
    static const std::regex literal(R"re(state:state \[\s*<[^>]*>\s*"([^"]*)")re");
    std::smatch match;
    if (!std::regex_search(turtle, match, literal))
        fail("the saved state holds no text property:\n" + turtle);
    return xmlOfJuceBlob(juceBase64Decode(match[1].str()));
}

// Matches the first parameter whose URI ends in ':' followed by the ID. "genre" finds
// "urn:x:genre" but not "urn:x:subgenre", whose character before the suffix is 'b'. The URI must
// be longer than the ID.
const Parameter& Lv2Host::parameterForId(const std::string& id) const
{
    for (const auto& parameter : parameters)
        if (parameter.uri.size() > id.size() &&
            parameter.uri.compare(parameter.uri.size() - id.size(), id.size(), id) == 0 &&
            parameter.uri[parameter.uri.size() - id.size() - 1] == ':')
            return parameter;
    fail("the saved state holds a parameter \"" + id + "\" that the plug-in does not advertise");
}

// The saved XML with every parameter at the top of its advertised range and the element
// variations counting 0 to 4 across the elements.
std::string Lv2Host::xmlAtMaximum(const std::string& xml) const
{
    // Matches only the exact form id, then value, self-closing, single-spaced; any other PARAM
    // layout is left untouched and not counted.
    static const std::regex param(R"re(<PARAM id="([^"]+)" value="[^"]*"/>)re");
    std::string edited;
    auto position = xml.cbegin();
    int found = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), param), done; it != done; ++it, ++found)
    {
        edited.append(position, (*it)[0].first);
        edited += "<PARAM id=\"" + (*it)[1].str() + "\" value=\"" +
                  std::to_string(parameterForId((*it)[1].str()).maximum) + "\"/>";
        position = (*it)[0].second;
    }
    edited.append(position, xml.cend());
    if (found != static_cast<int>(parameters.size()))
        fail("the saved state holds " + std::to_string(found) + " parameters; the plug-in advertises " +
             std::to_string(parameters.size()) + ":\n" + xml);
    // The second pass runs over the edited text. Only attributes named 'e' followed by digits
    // match, so the PARAM attributes are not touched. e7 gets 2 and e13 gets 3.
    static const std::regex variation(R"re(( e(\d+)=")[^"]*")re");
    std::string result;
    position = edited.cbegin();
    for (std::sregex_iterator it(edited.begin(), edited.end(), variation), done; it != done; ++it)
    {
        result.append(position, (*it)[0].first);
        result += (*it)[1].str() + std::to_string(std::stoi((*it)[2].str()) % 5) + "\"";
        position = (*it)[0].second;
    }
    result.append(position, edited.cend());
    return result;
}

// What the plug-in saves after it restored xmlAtMaximum's state: the same values, in whatever
// number format it writes.
void Lv2Host::checkSavedAtMaximum(const std::string& xml) const
{
    static const std::regex param(R"re(<PARAM id="([^"]+)" value="([^"]*)"/>)re");
    std::size_t found = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), param), done; it != done; ++it, ++found)
    {
        const auto& parameter = parameterForId((*it)[1].str());
        const double value = std::strtod((*it)[2].str().c_str(), nullptr);
        // The tolerance is the same millionth of the range as withinRange. For 0 to 10 it is 1e-5,
        // so a saved "9.9999" fails. A value strtod cannot read counts as 0.
        if (std::fabs(value - parameter.maximum) > 1e-6 * (parameter.maximum - parameter.minimum))
            fail("a restored state set " + parameter.uri + " to its maximum " + std::to_string(parameter.maximum) +
                 ", but the plug-in then saves " + (*it)[2].str());
    }
    if (found != parameters.size())
        fail("after restoring a state with all " + std::to_string(parameters.size()) +
             " parameters the plug-in saves " + std::to_string(found) + ":\n" + xml);
    static const std::regex variation(R"re( e(\d+)="([^"]*)")re");
    found = 0;
    // Element 13 must read 3. A value strtol cannot read counts as 0.
    for (std::sregex_iterator it(xml.begin(), xml.end(), variation), done; it != done; ++it, ++found)
        if (std::strtol((*it)[2].str().c_str(), nullptr, 10) != std::stol((*it)[1].str()) % 5)
            fail("a restored state chose variation " + std::to_string(std::stol((*it)[1].str()) % 5) + " for element " +
                 (*it)[1].str() + ", but the plug-in then saves " + (*it)[2].str());
    if (found == 0)
        fail("the plug-in saves no element variations:\n" + xml);
}

// Builds twelve damaged cases from the plug-in's saved XML. Each holds a description, the state
// properties for stateFromTurtle and port-value Turtle, which is empty in all but the last.
std::vector<Lv2Host::DamagedState> Lv2Host::damagedStates(const std::string& xml, int cycle, std::mt19937& random) const
{
    // The StateString predicate. text() pairs it with a quoted, escaped literal.
    const std::string key = "<" + pluginUri + ":StateString> ";
    const auto text = [&key](const std::string& value) { return key + turtleString(value); };

    // Every attribute but the parameter IDs replaced by something odd, a different one per cycle.
    static const std::array<const char*, 12> oddValues{"nan", "inf",        "-inf", "1e300", "-1e300", "",
                                                       "abc", "2147483648", "-0",   "1e-45", "0x7f",   " 3 "};
    static const std::regex attribute(R"re(( (\w+)=")([^"]*)")re");
    std::string oddXml;
    auto position = xml.cbegin();
    // The cycle picks where the odd values start: cycle 0 gives the first attribute "nan", and
    // cycle 13 gives it "inf" because 13 wraps to 1 of the twelve.
    std::size_t next = static_cast<std::size_t>(cycle);
    for (std::sregex_iterator it(xml.begin(), xml.end(), attribute), done; it != done; ++it)
    {
        oddXml.append(position, (*it)[0].first);
        oddXml += (*it)[1].str();
        // id values are copied unchanged; every other attribute takes the next odd value.
        oddXml += (*it)[2].str() == "id" ? (*it)[3].str() : oddValues[next++ % oddValues.size()];
        oddXml += "\"";
        position = (*it)[0].second;
    }
    oddXml.append(position, xml.cend());

    // Finds the first '<' followed by a letter or underscore, so an "<?xml" declaration is passed
    // over.
    static const std::regex root(R"re(<([A-Za-z_]\w*))re");
    std::smatch rootMatch;
    if (!std::regex_search(xml, rootMatch, root))
        fail("the saved state's XML has no element:\n" + xml);
    const auto rootName = rootMatch[1].str();

    // 64 to 575 bytes drawn from the caller's generator, so a given seed repeats them.
    std::string noise(64 + random() % 512, '\0');
    for (auto& byte : noise)
        byte = static_cast<char>(random() % 256);
    const auto blob = juceXmlBlob(xml);
    auto lyingLength = blob;
    // Bytes 4 to 7 hold the little-endian text length juceXmlBlob writes. All 0xff claims
    // 4294967295 bytes.
    lyingLength[4] = lyingLength[5] = lyingLength[6] = lyingLength[7] = '\xff';

    return {
        {"restoring a state whose text is not base-64", text("%%% not base-64 %%%"), ""},
        {"restoring a state with empty text", text(""), ""},
        {"restoring a state of random bytes", text(juceBase64Encode(noise)), ""},
        {"restoring a state cut in half", text(juceBase64Encode(blob.substr(0, blob.size() / 2))), ""},
        {"restoring a state whose length field is too large", text(juceBase64Encode(lyingLength)), ""},
        {"restoring a state with a foreign root element",
         text(juceBase64Encode(juceXmlBlob("<OTHER><PARAM id=\"genre\" value=\"3\"/></OTHER>"))), ""},
        {"restoring a state without parameters", text(juceBase64Encode(juceXmlBlob("<" + rootName + "/>"))), ""},
        {"restoring a state with odd values", text(juceBase64Encode(juceXmlBlob(oddXml))), ""},
        {"restoring a state whose text is an integer", key + "\"12\"^^xsd:int", ""},
        {"restoring a program number out of range", "<" + pluginUri + ":Program> \"99999\"^^xsd:int", ""},
        {"restoring a negative program number", "<" + pluginUri + ":Program> \"-1\"^^xsd:int", ""},
        {"restoring odd port values", text(juceBase64Encode(blob)),
         "    lv2:port [ lv2:symbol \"enabled\" ; pset:value \"NaN\"^^xsd:float ] ,\n"
         "        [ lv2:symbol \"freeWheeling\" ; pset:value 7.0 ] ;\n"},
    };
}
} // namespace garvo::lv2lifecycle
