#pragma once

#include "cli/Commands.h"

#include <cstdlib>
#include <iostream>
#include <juce_core/juce_core.h>
#include <sstream>
#include <string>
#include <vector>

// Running garvo-rhythm from the CLI tests: the built binary in GARVO_BINARY_DIR as a child
// process, or one command's function in this process with its output captured.
namespace garvo::test
{
inline juce::File binaryDir()
{
    const char* dir = std::getenv("GARVO_BINARY_DIR");
    return juce::File(dir != nullptr ? juce::String(dir) : juce::File::getCurrentWorkingDirectory().getFullPathName());
}

inline juce::File factoryLibrary()
{
    return binaryDir().getChildFile("Contents/Resources/GARVO RHYTHM DRUMS");
}

struct ToolRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together for a child process; stderr alone in process
};

inline ToolRun runProgram(const juce::File& binary, const juce::StringArray& args)
{
    juce::StringArray command{binary.getFullPathName()};
    command.addArray(args);
    juce::ChildProcess process;
    ToolRun result;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    result.exitCode = static_cast<int>(process.getExitCode());
    return result;
}

inline ToolRun garvoRhythm(const juce::StringArray& args)
{
    return runProgram(binaryDir().getChildFile("garvo-rhythm"), args);
}

// Runs a command's function here, with std::cout discarded and std::cerr captured.
inline ToolRun runInProcess(cli::CommandFunction command, const juce::StringArray& args)
{
    std::ostringstream errors;
    std::ostringstream discarded;
    auto* const oldErrors = std::cerr.rdbuf(errors.rdbuf());
    auto* const oldOutput = std::cout.rdbuf(discarded.rdbuf());
    ToolRun result;
    result.exitCode = command(args);
    std::cerr.rdbuf(oldErrors);
    std::cout.rdbuf(oldOutput);
    result.output = juce::String(juce::CharPointer_UTF8(errors.str().c_str()));
    return result;
}

// Exactly these bytes, also none.
inline bool writeBytes(const juce::File& file, const std::string& bytes)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && out.write(bytes.data(), bytes.size());
}

inline std::vector<unsigned char> contentsOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return {data, data + block.getSize()};
}
} // namespace garvo::test
