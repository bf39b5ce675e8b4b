// JUCE wraps a plug-in's state as its own XML blob (a magic number, the text length, the text)
// and hands it to the LV2 host as text in JUCE's own base-64 dialect: "<byte count>.<characters>",
// six bits per character, least significant bits first. The host needs both to read a saved
// state and to write damaged and edited ones, which it hands to lilv as Turtle.
//
// All of these are pure and may be called from any thread; a text they cannot read fails the run.

#pragma once

#include <string>

namespace garvo::lv2lifecycle
{
std::string juceBase64Encode(const std::string& bytes);
std::string juceBase64Decode(const std::string& text);

// The XML text in JUCE's blob, and back.
std::string juceXmlBlob(const std::string& xml);
std::string xmlOfJuceBlob(const std::string& blob);

// The text as a quoted Turtle string literal.
std::string turtleString(const std::string& text);
} // namespace garvo::lv2lifecycle
