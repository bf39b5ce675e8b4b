/*
 * Shared helpers for the commands' own options: turning typed paths into files, printing usage
 * errors in one form, and walking an option list. readCommandOptions asks the caller's kindOf how
 * each option is shaped, passes flags and values to the caller's apply, and handles --out itself,
 * so every command checks --out the same way.
 */
#include "cli/CommandOptions.h"

#include <iostream>

namespace garvo::cli
{
juce::File fileFromArgument(const juce::String& path)
{
    // getChildFile joins a relative path to the working folder, so "out/a.mid" typed in folder D
    // becomes D/out/a.mid.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

void printUsageError(const char* commandName, const std::string& message)
{
    std::cerr << "garvo-rhythm " << commandName << ": " << message << "\n";
}

bool readCommandOptions(const juce::StringArray& options, const char* commandName,
                        const std::function<OptionKind(const juce::String&)>& kindOf,
                        const std::function<bool(const juce::String&, const juce::String&)>& apply, juce::File& out)
{
    const auto fail = [commandName](const std::string& message)
    {
        printUsageError(commandName, message);
        return false;
    };

    bool outGiven = false;
    for (int index = 0; index < options.size(); ++index)
    {
        const auto& option = options[index];
        // --out is tested before kindOf is asked, so kindOf never sees it and no command can give
        // it another meaning.
        const auto kind = option == "--out" ? OptionKind::withValue : kindOf(option);
        if (kind == OptionKind::flag)
        {
            if (!apply(option, {}))
                return false;
            continue;
        }
        if (kind == OptionKind::unknown)
            return fail("unknown option '" + option.toStdString() + "' (see garvo-rhythm " + commandName + " --help)");
        // A value-taking option as the last word, as in "... --pitch", is a usage error rather
        // than taking an empty value.
        if (index + 1 >= options.size())
            return fail(option.toStdString() + " needs a value");
        const auto& value = options[++index];

        if (option == "--out")
        {
            if (value.isEmpty())
                return fail("--out needs a path");
            out = fileFromArgument(value);
            outGiven = true;
        }
        else if (!apply(option, value))
            return false;
    }
    // Checked only after the loop, so --out may come anywhere in the list; when given twice, the
    // last one wins.
    if (!outGiven)
        return fail("--out is required");
    return true;
}
} // namespace garvo::cli
