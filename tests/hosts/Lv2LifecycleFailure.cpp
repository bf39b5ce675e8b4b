/*
 * Records which cycle and step the host is in, and reports them when a check fails, a fatal signal
 * arrives or the alarm fires. step() and the main loop store into two atomics. onFatalSignal reads
 * them using only write(2), while fail may use stdio.
 */
#include "Lv2LifecycleFailure.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace garvo::lv2lifecycle
{
// What the process is doing, for the message on a crash or a hang (read in a signal handler).
std::atomic<const char*> currentStep{"starting"};
// Negative means outside any cycle; reportWhere then prints "?".
std::atomic<int> currentCycle{-1};

void step(const char* what)
{
    currentStep.store(what);
}

namespace
{
void writeToStderr(const char* text)
{
    auto length = std::strlen(text);
    while (length > 0)
    {
        const auto written = ::write(STDERR_FILENO, text, length);
        // Gives up on an error or zero-length write rather than spin inside a signal handler.
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe: only write(2) and stack buffers.
void reportWhere(const char* what)
{
    char cycle[16] = "?";
    if (auto value = currentCycle.load(); value >= 0)
    {
        char digits[16];
        int count = 0;
        do
        {
            // Digits come out least significant first and are reversed below: 207 gives "702",
            // then "207". The cap of 15 leaves room for the terminator.
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 15);
        for (int i = 0; i < count; ++i)
            cycle[i] = digits[count - 1 - i];
        cycle[count] = '\0';
    }
    writeToStderr("garvo_lv2_lifecycle_host: ");
    writeToStderr(what);
    writeToStderr(" in cycle ");
    writeToStderr(cycle);
    writeToStderr(" while ");
    writeToStderr(currentStep.load());
    writeToStderr("\n");
}
} // namespace

void onFatalSignal(int signum)
{
    reportWhere(signum == SIGALRM ? "timed out" : "died of a signal");
    // A timeout exits with status 1. Any other signal gets its default action back and is raised
    // again, so the process still ends by that signal.
    if (signum == SIGALRM)
        _exit(1);
    std::signal(signum, SIG_DFL);
    std::raise(signum);
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "FAIL (cycle %d, while %s): %s\n", currentCycle.load(), currentStep.load(), message.c_str());
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, and need not flush stdio, hence the explicit
    // flush.
    std::_Exit(1);
}
} // namespace garvo::lv2lifecycle
