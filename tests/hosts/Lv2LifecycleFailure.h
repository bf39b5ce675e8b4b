// Where the lifecycle host is, for the one line it writes when a check fails, the plug-in crashes
// the process or the run takes too long: the cycle and the step within it.

#pragma once

#include <atomic>
#include <string>

namespace garvo::lv2lifecycle
{
// What the process is doing, for the message on a crash or a hang (read in a signal handler).
extern std::atomic<const char*> currentStep;
extern std::atomic<int> currentCycle;

// Host thread: names the step the host takes next.
void step(const char* what);

// Signal handler for SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGALRM; async-signal-safe.
void onFatalSignal(int signum);

// Any thread: says what went wrong, in which cycle and step, and ends the process with status 1.
[[noreturn]] void fail(const std::string& message);
} // namespace garvo::lv2lifecycle
