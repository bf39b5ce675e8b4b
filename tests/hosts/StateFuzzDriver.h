// Runs numbered fuzz cases in worker processes, so that a case that kills its process is reported
// by its number and what it was, and the cases after it still run in a new worker. The parent
// process only starts workers and reads their reports; it loads no plug-in and no JUCE.
//
//   <program> [--cases N] [--seed N] [--case-timeout SECONDS] [--show N]
//             [--runner "valgrind --exit-on-first-error=yes --error-exitcode=99"]
//
// A worker is the same program started with --worker, the first case it runs and a descriptor to
// report on; it writes "start <case> <what>", then "done <case>" or "fail <case> <why>", one line
// each, and exits 0 after the last case.

#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace garvo::fuzz
{
struct Options
{
    int cases = 1000;
    std::uint64_t seed = 20261212;
    int caseTimeoutSeconds = 30;
    int shown = 40;     // problems listed at the end
    std::string runner; // a command the workers run under, such as valgrind
    bool worker = false;
    int firstCase = 0;
    int reportFd = -1;
    std::vector<std::string> extra; // the arguments the program reads for itself
};

inline Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "%s needs a value\n", argument.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (argument == "--cases")
            options.cases = std::atoi(next().c_str());
        else if (argument == "--seed")
            options.seed = std::strtoull(next().c_str(), nullptr, 10);
        else if (argument == "--show")
            options.shown = std::atoi(next().c_str());
        else if (argument == "--case-timeout")
            options.caseTimeoutSeconds = std::atoi(next().c_str());
        else if (argument == "--runner")
            options.runner = next();
        else if (argument == "--worker")
            options.worker = true;
        else if (argument == "--from")
            options.firstCase = std::atoi(next().c_str());
        else if (argument == "--report-fd")
            options.reportFd = std::atoi(next().c_str());
        else
            options.extra.push_back(argument);
    }
    return options;
}

// The worker's side: one line per event, written in one call so that a crash cannot leave half a
// line behind.
class Reporter
{
public:
    explicit Reporter(int fd) : descriptor(fd) {}

    void started(int index, const std::string& what) { send("start " + std::to_string(index) + " " + what); }
    void passed(int index) { send("done " + std::to_string(index)); }
    void failed(int index, const std::string& why) { send("fail " + std::to_string(index) + " " + why); }

private:
    void send(std::string line)
    {
        for (auto& c : line)
            if (c == '\n')
                c = ' ';
        line += '\n';
        const char* data = line.data();
        auto left = line.size();
        while (left > 0)
        {
            const auto written = ::write(descriptor, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                std::_Exit(3); // the parent has gone
            data += written;
            left -= static_cast<size_t>(written);
        }
    }

    int descriptor;
};

// Worker process, before it loads the plug-in. A damaged state that makes the plug-in allocate
// without bound would otherwise take the machine's memory with it; with a limit the allocation
// fails and the case is reported. 0 or less: no limit.
inline void limitWorkerMemory(long memoryLimitMb)
{
    if (memoryLimitMb > 0)
    {
        const auto bytes = static_cast<rlim_t>(memoryLimitMb) * 1024 * 1024;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
}

// Worker process. Runs this worker's cases in order: `makeCase(index)` builds one (anything with a
// `what`), `check(damaged)` feeds it to the plug-in and says what went wrong, empty when nothing did.
template <typename MakeCase, typename Check>
void runWorkerCases(const Options& options, Reporter& report, MakeCase makeCase, Check check)
{
    for (int index = options.firstCase; index < options.cases; ++index)
    {
        const auto damaged = makeCase(index);
        report.started(index, damaged.what);
        const std::string problem = check(damaged);
        if (problem.empty())
            report.passed(index);
        else
            report.failed(index, problem);
    }
}

struct Problem
{
    int index;
    std::string what;
    std::string outcome;
};

inline std::string describeStatus(int status)
{
    if (WIFSIGNALED(status))
    {
        const auto signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        return std::string("crashed with SIG") + (name != nullptr ? name : std::to_string(signal).c_str());
    }
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended with wait status " + std::to_string(status);
}

// The parent's side: runs cases [0, options.cases) in as many workers as it takes and prints what
// went wrong. Returns the process exit status: 0 when every case passed.
inline int runCases(const char* program, const Options& options, const char* title)
{
    std::vector<Problem> problems;
    int crashes = 0, hangs = 0, failures = 0, passed = 0, workers = 0;
    int next = 0;

    while (next < options.cases)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
        {
            std::perror("pipe");
            return 2;
        }
        std::vector<std::string> arguments;
        if (!options.runner.empty())
        {
            std::string word;
            for (const char c : options.runner + " ")
                if (c == ' ')
                {
                    if (!word.empty())
                        arguments.push_back(word);
                    word.clear();
                }
                else
                    word += c;
        }
        arguments.insert(arguments.end(),
                         {program, "--worker", "--from", std::to_string(next), "--cases", std::to_string(options.cases),
                          "--seed", std::to_string(options.seed), "--report-fd", "3"});
        arguments.insert(arguments.end(), options.extra.begin(), options.extra.end());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        pid_t pid = 0;
        const auto spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (spawned != 0)
        {
            std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
            ::close(pipeFds[0]);
            return 2;
        }
        ++workers;

        const int firstOfWorker = next;
        int current = -1;
        std::string currentWhat, pending;
        bool hung = false;
        for (;;)
        {
            pollfd fd{pipeFds[0], POLLIN, 0};
            const auto ready = ::poll(&fd, 1, options.caseTimeoutSeconds * 1000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
            {
                hung = true;
                ::kill(pid, SIGKILL);
                break;
            }
            char buffer[4096];
            const auto got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(got));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
            {
                const auto line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const auto space = line.find(' ');
                const auto kind = line.substr(0, space);
                const auto rest = space == std::string::npos ? std::string() : line.substr(space + 1);
                const auto split = rest.find(' ');
                const auto index = std::atoi(rest.substr(0, split).c_str());
                const auto text = split == std::string::npos ? std::string() : rest.substr(split + 1);
                if (kind == "start")
                {
                    current = index;
                    currentWhat = text;
                }
                else if (kind == "done")
                {
                    ++passed;
                    current = -1;
                    next = index + 1;
                }
                else if (kind == "fail")
                {
                    ++failures;
                    problems.push_back({index, currentWhat, text});
                    current = -1;
                    next = index + 1;
                }
            }
        }
        ::close(pipeFds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }

        if (current >= 0)
        {
            if (hung)
                ++hangs;
            else
                ++crashes;
            std::string outcome =
                hung ? "took longer than " + std::to_string(options.caseTimeoutSeconds) + " s" : describeStatus(status);
            if (!hung && !options.runner.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 99)
                outcome += ": the checker found a memory error (its report is on standard error)";
            problems.push_back({current, currentWhat, outcome});
            next = current + 1;
        }
        else if (hung || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || next == firstOfWorker)
        {
            // Outside any case: the worker could not start, or (under a checker) reported errors
            // when it ended. Starting another one would only repeat that.
            problems.push_back({next, "outside a case", hung ? "hung" : describeStatus(status)});
            ++failures;
            break;
        }
    }

    std::printf("%s: %d cases, %d passed, %d crashed, %d hung, %d failed a check (%d worker processes, seed %llu)\n",
                title, options.cases, passed, crashes, hangs, failures, workers,
                static_cast<unsigned long long>(options.seed));
    int shown = 0;
    for (const auto& problem : problems)
    {
        if (++shown > options.shown)
        {
            std::printf("  ... and %zu more\n", problems.size() - static_cast<std::size_t>(options.shown));
            break;
        }
        std::printf("  case %d (%s): %s\n", problem.index, problem.what.c_str(), problem.outcome.c_str());
    }
    std::fflush(stdout);
    return problems.empty() && passed == options.cases ? 0 : 1;
}
} // namespace garvo::fuzz
