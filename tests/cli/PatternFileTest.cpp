/*
 * Tests reading a pattern back from the JSON that the pattern command prints, both through
 * parsePatternText and through the commands' --pattern option. readBack turns a refusal into a
 * test failure. kSmallFile and smallFileWith build each hand-edited or malformed variant by a
 * single text replacement. The tests check that printed patterns read back equal and that harmless
 * edits read the same as the small file. They also check that each malformed file is a usage error
 * naming the field, that a printed and re-read pattern gives byte-identical MIDI, and that
 * --pattern is refused next to generation options.
 */
#include "cli/PatternFile.h"

#include "ToolRunner.h"
#include "cli/PatternJson.h"
#include "rhythm/GrooveShape.h"
#include "support/DrumTreeFixture.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace garvo::cli
{
// Declared here so that the midi command can run in process through runInProcess.
int runMidiCommand(const juce::StringArray& args);

namespace
{
RegeneratedPattern readBack(const std::string& text)
{
    // The result holds either a refusal message as a string or a RegeneratedPattern.
    auto read = parsePatternText(text);
    if (const auto* refusal = std::get_if<std::string>(&read))
    {
        // On a refusal the test is marked failed and an empty pattern is returned, so the caller's
        // comparisons fail rather than crash.
        ADD_FAILURE() << *refusal << "\n" << text;
        return {};
    }
    return std::get<RegeneratedPattern>(std::move(read));
}

// Two lanes, two bars, every kind of field once: the file the malformed cases are made from.
const std::string kSmallFile =
    R"({"genre":"Trap","tempo":140.0,"bars":2,"seed":7,"lanes":[)"
    R"({"element":"Kick","hits":[{"bar":0,"step":0,"velocity":127,"offsetMs":1.5,"note":36,"choked":false,"flamIndex":0},)"
    R"({"bar":1,"step":8,"velocity":100,"offsetMs":-2.25,"note":36,"choked":false,"flamIndex":0}]},)"
    R"({"element":"Open_Hat","hits":[{"bar":0,"step":2,"velocity":90,"offsetMs":0.0,"note":46,"choked":true,"flamIndex":0}]}]})";

// Replaces only the first occurrence of from. If from is absent, the test fails and the unchanged
// file is returned.
std::string smallFileWith(const std::string& from, const std::string& to)
{
    auto text = kSmallFile;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(PatternFile, ReadsBackEveryPatternThePatternCommandPrints)
{
    GrooveShape rerolled;
    rerolled.lane(Element::Kick).rerolls = 2;
    rerolled.lane(Element::Closed_Hat).rerolls = 1;
    GrooveShape emptyLockedLane; // a locked lane without hits prints as an empty lane
    emptyLockedLane.lane(Element::Snare).locked = true;
    // The cases cover genre indices 0, 3, 7 and 20, seeds up to 999999, one to eight bars, full
    // density and looseness, rerolls, a locked empty lane and an active morph.
    const struct
    {
        GenerationSettings settings;
        MorphState morph;
        GrooveShape shape;
    } cases[] = {
        {{.genreIndex = 0, .seed = 1, .bars = 2}, {}, {}},
        {{.genreIndex = 7, .seed = 4242, .density = 1.0f, .swing = 65.0f, .looseness = 1.0f, .bars = 8}, {}, {}},
        {{.genreIndex = 20, .seed = 999999, .bars = 1}, {}, rerolled},
        {{.genreIndex = 3, .seed = 9, .bars = 3}, {}, emptyLockedLane},
        {{.seed = 31, .bars = 4}, {.active = true, .x = 0.8f, .y = 0.1f}, rerolled},
    };
    for (const auto& c : cases)
    {
        // Each built pattern goes out to JSON and back, and must equal the original in its pattern
        // and in its kit genre.
        const auto built = buildShapedPattern(c.settings, c.morph, c.shape);
        const auto text = patternJson(built.pattern);
        const auto read = readBack(text);
        EXPECT_EQ(read.pattern, built.pattern) << text;
        EXPECT_EQ(read.kitGenre, built.kitGenre) << text;
    }
}

TEST(PatternFile, AcceptsHandEditsThatStillMeanAPattern)
{
    // The baseline that every edited variant must equal.
    const auto small = readBack(kSmallFile);
    const struct
    {
        std::string text;
        const char* what;
    } sameAsSmall[] = {
        {juce::String(kSmallFile).replace(",", ",\n    ").replace("{", "{ ").toStdString(), "pretty printed"},
        {smallFileWith("\"Open_Hat\"", "\"open hat\""), "the element's display name in any case"},
        {smallFileWith("\"velocity\":100", "\"velocity\":1e2"), "a whole number in exponent form"},
        {smallFileWith("\"velocity\":127", "\"velocity\":127.0"), "a whole number with a fraction"},
        {smallFileWith("\"Trap\"", "\"Tr\\u0061p\""), "an escaped character"},
        {smallFileWith("\"lanes\":[", "\"lanes\":[ ").replace(0, 0, " \r\n\t"), "white space around everything"},
    };
    for (const auto& c : sameAsSmall)
    {
        const auto read = readBack(c.text);
        EXPECT_EQ(read.pattern, small.pattern) << c.what;
        EXPECT_EQ(read.kitGenre, "Trap") << c.what;
    }

    // The lanes in any order; a morph is sounded by its dominant corner's kit; an empty lane stays.
    const auto morph = readBack(R"({"lanes":[{"hits":[],"element":"Snare"},{"element":"Kick","hits":[)"
                                R"({"bar":0,"step":3,"velocity":64,"offsetMs":0.0,"note":36,"choked":false,)"
                                R"("flamIndex":0}]}],"seed":3,"bars":1,"tempo":135.0,"genre":"UK Garage morph"})");
    EXPECT_EQ(morph.kitGenre, "UK Garage");
    EXPECT_EQ(morph.pattern.genre, "UK Garage morph");
    // Two lanes even though Snare is empty, so an empty lane is kept.
    ASSERT_EQ(morph.pattern.hits.size(), 2u);
    // hits is keyed by element, so Kick comes first whatever order the file gave.
    EXPECT_EQ(morph.pattern.hits.begin()->first, Element::Kick);
    EXPECT_EQ(morph.pattern.hits.at(Element::Kick), (std::vector<Hit>{{.step = 3, .velocity = 64}}));
    EXPECT_TRUE(morph.pattern.hits.at(Element::Snare).empty());
}

// Each malformed file, given to a command, is a usage error that names what is wrong, and the
// command writes nothing.
TEST(PatternFile, MalformedFilesAreUsageErrorsNamingTheField)
{
    const struct
    {
        std::string text;
        // Many messages are only the opening words, since the check below uses startsWith.
        std::string message; // what stderr says after "garvo-rhythm midi: --pattern FILE: "
    } cases[] = {
        // Not JSON.
        {"", "not valid JSON: line 1, column 1: expected a value, found the end of the file"},
        {"{\"genre\":", "not valid JSON: line 1, column 10: expected a value, found the end of the file"},
        {kSmallFile + " {}", "not valid JSON: line 1, column 384: unexpected text after the end of the JSON value"},
        {smallFileWith("\"flamIndex\":0}]}]}", "\"flamIndex\":0},]}]}"), "not valid JSON: line 1, column 380:"},
        {smallFileWith("1.5", "NaN"), "not valid JSON: line 1, column 128: expected a value"},
        {smallFileWith("\"seed\":7", "\n  \"seed\":07"), "not valid JSON: line 2, column 10: a number may not start"},
        {smallFileWith("\"seed\":7", "\"seed\":7,\"seed\":8"),
         "not valid JSON: line 1, column 49: the member \"seed\""},
        {smallFileWith("\"Trap\"", "'Trap'"), "not valid JSON: line 1, column 10: expected a value"},
        // The wrong shape.
        {"[]", "the file must be a JSON object, not an array"},
        {smallFileWith("\"seed\":7,", ""), "seed: is missing"},
        {smallFileWith("\"note\":46,", ""), "lanes.Open_Hat[0].note: is missing"},
        {smallFileWith("\"tempo\"", "\"tempi\""),
         "tempi: is not a field of the file (the fields are genre, tempo, bars, seed, lanes)"},
        {smallFileWith("\"offsetMs\":0.0", "\"offset\":0.0"), "lanes.Open_Hat[0].offset: is not a field of a hit"},
        {smallFileWith("\"Trap\"", "null"), "genre: must be a string, not null"},
        {smallFileWith("140.0", "\"140\""), "tempo: must be a number, not a string"},
        {smallFileWith("\"choked\":true", "\"choked\":1"),
         "lanes.Open_Hat[0].choked: must be true or false, not a number"},
        {smallFileWith("\"lanes\":[", "\"lanes\":[7,"), "lanes[0]: a lane must be a JSON object, not a number"},
        {smallFileWith("\"hits\":[{\"bar\":0,\"step\":2", "\"hits\":[[],{\"bar\":0,\"step\":2"),
         "lanes.Open_Hat[0]: a hit must be a JSON object, not an array"},
        // Unknown names.
        {smallFileWith("\"Trap\"", "\"Polka\""), "genre: 'Polka' is not a genre (see garvo-rhythm genres)"},
        {smallFileWith("\"Trap\"", "\"Trap morph\""), "genre: 'Trap morph' is not a genre"},
        {smallFileWith("\"Open_Hat\"", "\"Cymbal\""), "lanes[1].element: 'Cymbal' is not an element"},
        {smallFileWith("\"Open_Hat\"", "\"KICK\""), "lanes[1].element: a second lane for Kick"},
        // Out of range.
        {smallFileWith("140.0", "0"), "tempo: 0 is outside 20 to 999"},
        {smallFileWith("140.0", "-140"), "tempo: -140 is outside 20 to 999"},
        {smallFileWith("140.0", "1e400"), "tempo: 1e400 is too large or too small to be read"},
        {smallFileWith("\"bars\":2", "\"bars\":9"), "bars: 9 is outside 1 to 8"},
        {smallFileWith("\"bars\":2", "\"bars\":1.5"), "bars: 1.5 is not a whole number"},
        {smallFileWith("\"bars\":2", "\"bars\":1"), "lanes.Kick[1].bar: 1 is outside 0 to 0 (the pattern has 1 bar)"},
        {smallFileWith("\"seed\":7", "\"seed\":0"), "seed: 0 is outside 1 to 999999"},
        {smallFileWith("\"step\":8", "\"step\":16"), "lanes.Kick[1].step: 16 is outside 0 to 15"},
        {smallFileWith("\"step\":0", "\"step\":-1"), "lanes.Kick[0].step: -1 is outside 0 to 15"},
        {smallFileWith("\"velocity\":100", "\"velocity\":300"), "lanes.Kick[1].velocity: 300 is outside 1 to 127"},
        {smallFileWith("\"velocity\":90", "\"velocity\":0"), "lanes.Open_Hat[0].velocity: 0 is outside 1 to 127"},
        {smallFileWith("-2.25", "-1000.5"), "lanes.Kick[1].offsetMs: -1000.5 is outside -1000 to 1000"},
        {smallFileWith("\"note\":46", "\"note\":128"), "lanes.Open_Hat[0].note: 128 is outside 0 to 127"},
        {smallFileWith("\"flamIndex\":0", "\"flamIndex\":3"), "lanes.Kick[0].flamIndex: 3 is outside 0 to 2"},
        {smallFileWith("\"flamIndex\":0", "\"flamIndex\":-1"), "lanes.Kick[0].flamIndex: -1 is outside 0 to 2"},
    };
    // One file is rewritten for each case, and the midi command runs in process on it.
    test::ScopedTempFolder folder{"garvo-pattern-file"};
    const auto file = folder / "x.json";
    const auto target = folder / "never.mid";
    for (const auto& c : cases)
    {
        ASSERT_TRUE(test::writeBytes(file, c.text));
        const auto result = test::runInProcess(
            runMidiCommand, {"--pattern", file.getFullPathName(), "--out", target.getFullPathName()});
        // Bad JSON and bad content alike give kExitUsage.
        EXPECT_EQ(result.exitCode, kExitUsage) << c.message;
        const auto expected = "garvo-rhythm midi: --pattern " + file.getFullPathName() + ": " + c.message;
        EXPECT_TRUE(result.output.startsWith(expected)) << "expected: " << expected << "\n     got: " << result.output;
        // A refused file leaves no MIDI output behind.
        EXPECT_FALSE(target.exists()) << c.message;
    }
}
TEST(PatternFile, APrintedPatternReadBackGivesByteIdenticalMidi)
{
    // Each case's options go once to pattern, whose output is saved to a file, and once straight
    // to midi. Reading that file with midi must give the same bytes.
    const juce::StringArray cases[] = {
        {"--genre", "Trap", "--seed", "7"},
        {"--genre", "Amapiano", "--seed", "999999", "--bars", "8", "--density", "1"},
        {"--genre", "Drum & Bass", "--seed", "42", "--bars", "3", "--swing", "65", "--looseness", "1"},
        {"--genre", "Afro House", "--bars", "1", "--reroll", "Kick=1", "--reroll", "closed hat=4"},
        {"--morph", "0.7,0.4", "--seed", "11", "--reroll", "Clap=2"},
        {"--genre", "Reggaeton", "--seed", "5", "--reroll", "Snare=3", "--lane", "Snare"},
    };
    test::ScopedTempFolder folder{"garvo-pattern-round-trip"};
    const auto file = folder / "pattern.json";
    const auto generated = folder / "generated.mid";
    const auto fromFile = folder / "from-file.mid";
    for (const auto& generation : cases)
    {
        const auto label = generation.joinIntoString(" ");
        auto patternArgs = generation;
        juce::StringArray laneArgs;
        // --lane is a midi option, not a pattern one, so it is taken out of the pattern run and
        // added to the read run; the generate run keeps it.
        if (const int lane = patternArgs.indexOf("--lane"); lane >= 0)
        {
            laneArgs = {"--lane", patternArgs[lane + 1]};
            patternArgs.removeRange(lane, 2);
        }
        juce::StringArray printArgs{"pattern"};
        printArgs.addArray(patternArgs);
        const auto printed = test::garvoRhythm(printArgs);
        ASSERT_EQ(printed.exitCode, 0) << label << "\n" << printed.output;
        ASSERT_TRUE(test::writeBytes(file, printed.output.toStdString()));

        juce::StringArray generate{"midi"};
        generate.addArray(generation);
        generate.addArray({"--out", generated.getFullPathName()});
        juce::StringArray read{"midi", "--pattern", file.getFullPathName(), "--out", fromFile.getFullPathName()};
        read.addArray(laneArgs);
        for (const auto& args : {generate, read})
        {
            const auto result = test::garvoRhythm(args);
            EXPECT_EQ(result.exitCode, 0) << args.joinIntoString(" ") << "\n" << result.output;
        }
        // Checking for content first stops two failed runs that wrote nothing from passing as
        // equal.
        EXPECT_FALSE(test::contentsOf(generated).empty()) << label;
        EXPECT_EQ(test::contentsOf(fromFile), test::contentsOf(generated)) << label;
        // Deleting both outputs ensures that the next case's comparison only sees files written by
        // that case.
        generated.deleteFile();
        fromFile.deleteFile();
    }
}

// Every command that reads --pattern refuses it next to a generation option, when repeated, for a
// missing path and for a folder. The pattern command does not take the option at all.
TEST(PatternFile, APatternFileIsNeverMixedWithGenerationOptions)
{
    test::ScopedTempFolder folder{"garvo-pattern-file-mixed"};
    const auto file = folder / "p.json";
    ASSERT_TRUE(test::writeBytes(file, kSmallFile));
    const auto path = file.getFullPathName();
    const auto target = (folder / "never.out").getFullPathName();
    const struct
    {
        juce::StringArray args;
        juce::String message;
    } cases[] = {
        {{"midi", "--pattern", path, "--seed", "3", "--out", target},
         "garvo-rhythm midi: --pattern and --seed cannot be used together"},
        {{"wav", "--genre", "Trap", "--pattern", path, "--out", target},
         "garvo-rhythm wav: --pattern and --genre cannot be used together"},
        {{"kit", "--pattern", path, "--reroll", "Kick=1", "--out", target},
         "garvo-rhythm kit: --pattern and --reroll cannot be used together"},
        {{"bounce", "--pattern", path, "--morph", "0,0", "--wav-out", target},
         "garvo-rhythm bounce: --pattern and --morph cannot be used together"},
        {{"snapshot", "--bars", "2", "--pattern", path, "--out", target},
         "garvo-rhythm snapshot: --pattern and --bars cannot be used together"},
        {{"midi", "--pattern", path, "--pattern", path, "--out", target},
         "garvo-rhythm midi: --pattern can be given only once"},
        {{"midi", "--pattern", (folder / "missing.json").getFullPathName(), "--out", target},
         "garvo-rhythm midi: --pattern " + (folder / "missing.json").getFullPathName() + ": no such file"},
        {{"wav", "--pattern", folder.get().getFullPathName(), "--out", target},
         "garvo-rhythm wav: --pattern " + folder.get().getFullPathName() + ": is a folder"},
        // `pattern` makes patterns; it does not read them.
        {{"pattern", "--pattern", path}, "garvo-rhythm pattern: unknown argument '--pattern'"},
    };
    for (const auto& c : cases)
    {
        const auto result = test::garvoRhythm(c.args);
        EXPECT_EQ(result.exitCode, kExitUsage) << c.args.joinIntoString(" ") << "\n" << result.output;
        EXPECT_TRUE(result.output.startsWith(c.message)) << result.output;
        // Whatever the command or flag, the output path is never created.
        EXPECT_FALSE(juce::File(target).exists()) << c.args.joinIntoString(" ");
    }
}
} // namespace
} // namespace garvo::cli
