/*
 * Runs the garvo-rhythm pack command end to end against the factory library and checks what it
 * leaves on disk. The fixture first asserts that the library is there. It then builds every
 * command with --out and --library ahead of the test's own arguments, writing into a temporary
 * folder. Expected bytes are rebuilt in process through the same pattern, MIDI and render
 * functions, and filesBelow snapshots whole output trees so that runs can be compared byte for
 * byte. The tests cover the job count, reruns that repair damage, a single failed item, usage
 * errors and a SIGINT sent to a spawned child process.
 */
#include "ToolRunner.h"
#include "export/ExportActions.h"
#include "export/MidiFileWriter.h"
#include "export/OfflineRenderer.h"
#include "kit/DrumLibrary.h"
#include "rhythm/GenreDNA.h"
#include "rhythm/GrooveShape.h"
#include "support/DrumTreeFixture.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Declared here so that posix_spawn can hand the child this process's environment.
extern char** environ;

// `garvo-rhythm pack` end to end, on the factory library beside the binary.
namespace garvo
{
namespace
{
using test::contentsOf;
using test::factoryLibrary;

// Gives the genre's position in genreNames(); a name that is not found gives the size of the list.
int genreIndexOf(const std::string& name)
{
    const auto names = genreNames();
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

// Every file below `folder` by its path relative to it, with its bytes.
std::map<juce::String, std::vector<unsigned char>> filesBelow(const juce::File& folder)
{
    std::map<juce::String, std::vector<unsigned char>> files;
    // Recurses into subfolders, lists only files and does not follow symlinks. The keys are paths
    // relative to folder, so two trees under different roots compare equal when their contents
    // match.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        files[entry.getFile().getRelativePathFrom(folder)] = contentsOf(entry.getFile());
    return files;
}

class PackCommand : public ::testing::Test
{
protected:
    // Every test reads the factory library, so without it each test stops here rather than failing
    // later.
    void SetUp() override { ASSERT_TRUE(looksLikeDrumTree(factoryLibrary())) << "the factory library is missing"; }

    test::ToolRun pack(const juce::File& folder, const juce::StringArray& args) const
    {
        // --out and --library come first; the test's own arguments are appended after them.
        juce::StringArray command{"pack", "--out", folder.getFullPathName(), "--library",
                                  factoryLibrary().getFullPathName()};
        command.addArray(args);
        return test::garvoRhythm(command);
    }

    // gtest builds a fresh fixture for each test, so each test gets its own folder.
    test::ScopedTempFolder out{"garvo-pack"};
};

TEST_F(PackCommand, NamesEveryItemByGenreTempoBarsAndSeedAndListsItInTheCsv)
{
    const auto folder = out / "pack";
    // Two genres times seeds 3 and 1 make four items; the nested loops below follow the same genre
    // and seed order as the CSV rows.
    const auto result = pack(folder, {"--genre", "Trap", "--genre", "Drum & Bass", "--seeds", "3,1", "--bars", "1",
                                      "--formats", "mid,wav,stems", "--reroll", "Kick=2", "--swing", "56", "--quiet"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.isEmpty()) << "--quiet prints nothing\n" << result.output;

    juce::StringArray csv{"genre,tempo,bars,seed,density,swing,looseness,reroll,loop,midi,wav,stems"};
    std::set<juce::String> expectedFiles{"pack.csv"};
    for (const std::string genre : {"Trap", "Drum & Bass"})
        for (const int seed : {3, 1})
        {
            // Rebuilds each item with the settings that the flags set, including two kick rerolls,
            // to learn its tempo and its expected bytes.
            GenerationSettings settings;
            settings.genreIndex = genreIndexOf(genre);
            settings.seed = seed;
            settings.bars = 1;
            settings.swing = 56.0f;
            GrooveShape shape;
            shape.lane(Element::Kick).rerolls = 2;
            const auto built = buildShapedPattern(settings, {}, shape);
            const auto tempo = juce::String(static_cast<int>(built.pattern.tempo));
            // Example: Trap with seed 3 at tempo 140 gives "Trap/Trap 140 BPM 1 bars seed 3". The
            // tempo is cast to int, so any fraction is dropped.
            const auto base =
                juce::String(genre) + "/" + genre + " " + tempo + " BPM 1 bars seed " + juce::String(seed);
            // No flag sets density or looseness, so the 0.6 and 0.4 check the command's own values
            // for them; loop is "no" because --loop is not given.
            csv.add(juce::String(genre) + "," + tempo + ",1," + juce::String(seed) + ",0.6,56,0.4,Kick=2,no," + base +
                    ".mid," + base + ".wav," + base);

            KitSnapshot sound;
            sound.libraryRoot = factoryLibrary();
            // The kit folder comes from built.kitGenre, the same source the tool's render is
            // expected to use.
            sound.kitFolder = kitFolderForGenre(built.kitGenre);
            EXPECT_EQ(contentsOf(folder.getChildFile(base + ".mid")), fullKitMidiBytes(built.pattern)) << base;
            EXPECT_EQ(contentsOf(folder.getChildFile(base + ".wav")), renderPatternWav(built.pattern, nullptr, sound))
                << base;
            expectedFiles.insert(base + ".mid");
            expectedFiles.insert(base + ".wav");
            // Only lanes that have hits get a stem, each inside the folder named base.
            for (const auto element : lanesWithHits(built.pattern))
            {
                const auto stem = base + "/" + laneDragFileName(element, true);
                EXPECT_EQ(contentsOf(folder.getChildFile(stem)), renderElementWav(built.pattern, element, sound))
                    << stem;
                expectedFiles.insert(stem);
            }
        }
    std::set<juce::String> found;
    for (const auto& [path, bytes] : filesBelow(folder))
        found.insert(path);
    // Comparing sets catches missing files and extra ones alike.
    EXPECT_EQ(found, expectedFiles);
    // Rows are joined with newlines, and the file ends with one trailing newline.
    EXPECT_EQ(folder.getChildFile("pack.csv").loadFileAsString(), csv.joinIntoString("\n") + "\n");
}

TEST_F(PackCommand, WritesTheSameBytesWhateverTheNumberOfJobs)
{
    // Two genres, three seeds and two bar lengths make twelve items, written once with one job and
    // once with two.
    const juce::StringArray items{"--genre", "Gqom",   "--genre", "UK Garage", "--seeds",   "1-3",           "--bars",
                                  "1",       "--bars", "2",       "--loop",    "--formats", "wav,mid,stems", "--quiet"};
    auto one = items;
    one.addArray(juce::StringArray{"--jobs", "1"});
    auto two = items;
    two.addArray(juce::StringArray{"--jobs", "2"});
    ASSERT_EQ(pack(out / "one", one).exitCode, 0);
    ASSERT_EQ(pack(out / "two", two).exitCode, 0);
    const auto first = filesBelow(out / "one");
    // Twelve items, each with a .mid, a .wav and at least one stem, plus pack.csv, give more than
    // 36 files. The bound stays loose because the number of stems varies per item.
    EXPECT_GT(first.size(), 2u * 2u * 3u * 3u) << "midi, wav and a folder of stems per item";
    // Identical relative paths and identical bytes, so the number of workers changes nothing in
    // the output.
    EXPECT_TRUE(first == filesBelow(out / "two"));
}

TEST_F(PackCommand, ARunAgainKeepsIdenticalFilesAndRepairsTheRest)
{
    const auto folder = out / "pack";
    const juce::StringArray items{"--genre", "House", "--seeds", "1-3", "--bars", "1"};
    // The first run is the reference; complete holds every file's bytes.
    ASSERT_EQ(pack(folder, items).exitCode, 0);
    const auto complete = filesBelow(folder);

    const auto kept = folder.getChildFile("House/House 126 BPM 1 bars seed 1.wav");
    const auto damaged = folder.getChildFile("House/House 126 BPM 1 bars seed 2.wav");
    const auto lost = folder.getChildFile("House/House 126 BPM 1 bars seed 3.mid");
    ASSERT_TRUE(kept.existsAsFile() && damaged.existsAsFile() && lost.existsAsFile());
    // An old timestamp on the kept file reveals any rewrite, since a rewrite would move its
    // modification time.
    const juce::Time longAgo(2001, 0, 1, 0, 0);
    ASSERT_TRUE(kept.setLastModificationTime(longAgo));
    ASSERT_TRUE(damaged.replaceWithText("not a wav"));
    ASSERT_TRUE(lost.deleteFile());

    const auto again = pack(folder, items);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    // The damaged WAV and the lost MIDI are the two files written; the other four match byte for
    // byte and are left alone.
    EXPECT_TRUE(again.output.contains("2 files written, 4 unchanged")) << again.output;
    // Not a terminal: plain progress lines, no bar redrawn with carriage returns.
    EXPECT_TRUE(again.output.contains("pack: 3/3 items")) << again.output;
    EXPECT_FALSE(again.output.containsChar('\r')) << again.output;
    EXPECT_EQ(kept.getLastModificationTime(), longAgo) << "an identical file is not written again";
    // After the repair, the tree is byte-identical to the first complete run.
    EXPECT_TRUE(filesBelow(folder) == complete);
}

TEST_F(PackCommand, AnItemThatCannotBeWrittenIsReportedAndTheRestAreWritten)
{
    const auto folder = out / "pack";
    // A folder in the way of one item's WAV.
    const auto blocked = folder.getChildFile("Trap/Trap 140 BPM 1 bars seed 2.wav");
    // A directory at the WAV's path makes that one write fail, while the other items can still be
    // written.
    ASSERT_TRUE(blocked.createDirectory());
    const auto result = pack(folder, {"--genre", "Trap", "--seeds", "1-3", "--bars", "1", "--jobs", "2"});
    // Exit code 1, unlike the usage exit code 2, marks a run that started but could not finish
    // every item.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(result.output.contains("could not write " + blocked.getFullPathName())) << result.output;
    for (const int seed : {1, 3})
        for (const auto* extension : {".mid", ".wav"})
            EXPECT_TRUE(
                folder.getChildFile("Trap/Trap 140 BPM 1 bars seed " + juce::String(seed) + extension).existsAsFile())
                << seed << extension;
    const auto csv = folder.getChildFile("pack.csv").loadFileAsString();
    EXPECT_TRUE(csv.contains("seed 1.wav") && csv.contains("seed 3.wav")) << csv;
    // Only items that were fully written are listed in the CSV.
    EXPECT_FALSE(csv.contains("seed 2")) << "the failed item is not listed\n" << csv;
}

TEST_F(PackCommand, UsageErrorsExitTwoAndWriteNothing)
{
    const auto folder = out / "pack";
    // Each case has one bad value on its own: a reversed, zero, open or non-numeric seed range, an
    // unknown or empty format list, zero jobs, nine bars, an unknown genre, a morph, a reroll with
    // no count, an unknown flag and an oversized seed range.
    const juce::StringArray cases[] = {
        {"--seeds", "5-1"},       {"--seeds", "0"},       {"--seeds", "1-"},    {"--seeds", "x"},
        {"--formats", "mid,mp3"}, {"--formats", ""},      {"--jobs", "0"},      {"--bars", "9"},
        {"--genre", "Polka"},     {"--morph", "0.5,0.5"}, {"--reroll", "Kick"}, {"--frobnicate", "1"},
        {"--seeds", "1-200000"},
    };
    for (const auto& args : cases)
    {
        const auto result = pack(folder, args);
        EXPECT_EQ(result.exitCode, 2) << args.joinIntoString(" ") << "\n" << result.output;
        EXPECT_TRUE(result.output.contains("garvo-rhythm pack: ")) << result.output;
        // A usage error is found before anything is written, so even the output folder is not
        // created.
        EXPECT_FALSE(folder.exists()) << args.joinIntoString(" ");
    }
    // This call bypasses the fixture's pack helper, which always adds --out.
    EXPECT_EQ(test::garvoRhythm({"pack", "--genre", "Trap"}).exitCode, 2) << "--out is required";
}

// Starts the tool with its own process id, so the test can send it a signal.
pid_t spawnTool(const juce::StringArray& args)
{
    // argv[0] is the binary's full path. storage owns the strings, so the char pointers in argv
    // stay valid until posix_spawn has copied them.
    std::vector<std::string> storage{test::binaryDir().getChildFile("garvo-rhythm").getFullPathName().toStdString()};
    for (const auto& arg : args)
        storage.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (auto& arg : storage)
        argv.push_back(arg.data());
    // posix_spawn needs an argument vector that ends with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr goes to /dev/null, and its stdout is inherited from the test.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Gives -1 when the spawn fails, which the caller's ASSERT_GT rejects.
    return failed == 0 ? pid : -1;
}

// Polls condition every 5 ms until it holds or limit has passed, and returns whether it held. The
// condition is checked before the deadline, so a condition that already holds returns true at
// once.
template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(PackCommand, CtrlCStopsWithinASecondAndLeavesOnlyWholeFiles)
{
    const auto folder = out / "pack";
    const auto pid =
        spawnTool({"pack", "--out", folder.getFullPathName(), "--library", factoryLibrary().getFullPathName(),
                   "--genre", "all", "--seeds", "1-500", "--formats", "mid,wav,stems", "--jobs", "2"});
    ASSERT_GT(pid, 0);
    // Three finished WAVs show that the workers are past start-up and writing files.
    const auto someWritten = [&] { return folder.findChildFiles(juce::File::findFiles, true, "*.wav").size() >= 3; };
    const bool started = waitFor(someWritten, std::chrono::seconds(60));
    // The signal is sent even if started is false; the assertion on started waits until the child
    // has been dealt with, so no process is left running.
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const auto interrupted = std::chrono::steady_clock::now();
    int status = 0;
    const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10));
    const auto stopTime = std::chrono::steady_clock::now() - interrupted;
    // A child that is still running after ten seconds is killed and reaped before any assertion
    // can end the test.
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(started) << "the pack wrote nothing within a minute";
    ASSERT_TRUE(ended);
    EXPECT_LT(stopTime, std::chrono::seconds(1));
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus SIGINT's number 2, the shell convention for a run ended by Ctrl-C.
    EXPECT_EQ(WEXITSTATUS(status), 130);

    EXPECT_FALSE(folder.getChildFile("pack.csv").exists()) << "a pack.csv describes a finished pack";
    // The wildcard ".*" matches only names that begin with a dot.
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, true, ".*").isEmpty()) << "no part file is left";
    juce::WavAudioFormat wav;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*.wav"))
    {
        const std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::FileInputStream(file), true));
        ASSERT_NE(reader, nullptr) << file.getFullPathName();
        // A whole 24-bit stereo file: its data chunk is as long as its header says.
        EXPECT_GE(file.getSize(), reader->lengthInSamples * 6) << file.getFullPathName();
        EXPECT_GT(reader->lengthInSamples, 44100) << file.getFullPathName();
    }
}
} // namespace
} // namespace garvo
