/*
 * Starts a child process with fork and execve, captures its standard output and error through
 * pipes, and reports how it ended. runProgram builds the argument and environment lists, opens the
 * pipes or the output file, forks, and drains the pipes before it waits for the child, since a
 * child blocked on a full pipe would not exit. runProgramUnder puts a wrapper's command line in
 * front and goes the same way. Failures in the parent are thrown as std::system_error; in the
 * child, failed setup shows as exit status 126 and a failed execve as 127.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void makePipe(int fds[2])
{
    // Close-on-exec keeps these descriptors out of the started program; the copies dup2 makes for
    // its standard output and error lack the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe2");
}

// Reads both pipes until both are closed, so neither can fill up and stall the child.
void drain(int outFd, int errFd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    // outFd is -1 when output goes to a file: one pipe is then open, and poll passes over a
    // negative descriptor.
    int open = (outFd >= 0) + (errFd >= 0);
    if (outFd < 0)
        fds[0].fd = -1;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::vector<std::string> withSanitizerSettings(std::vector<std::string> environment)
{
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    return environment;
}

std::vector<char*> execList(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    // By reference: data() of a copy would dangle once the loop moved on.
    for (std::string& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramSetting& setting)
{
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    const std::vector<char*> argv = execList(argvStrings);
    std::vector<std::string> envStrings = setting.environment;
    const std::vector<char*> envp = execList(envStrings);

    int outPipe[2] = {-1, -1};
    int errPipe[2];
    int outFile = -1;
    if (setting.stdoutFile) {
        // Opened before the child's chdir, so a relative path counts from the caller's directory.
        // Without O_CREAT the file must already exist.
        outFile = open(setting.stdoutFile->c_str(), O_WRONLY | O_CLOEXEC);
        if (outFile < 0)
            fail("open");
    } else {
        makePipe(outPipe);
    }
    makePipe(errPipe);

    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        const int outTarget = outFile >= 0 ? outFile : outPipe[1];
        if (dup2(outTarget, STDOUT_FILENO) < 0 || dup2(errPipe[1], STDERR_FILENO) < 0 ||
            chdir(setting.directory.c_str()) != 0)
            _exit(126);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        // execve searches no PATH, and a relative program path counts from setting.directory after
        // the chdir.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up its write ends before draining: while it held one, the pipe would
    // never report its end and drain would wait for ever.
    if (outFile >= 0)
        close(outFile);
    else
        close(outPipe[1]);
    close(errPipe[1]);

    ProgramRun run;
    drain(outPipe[0], errPipe[0], run.out, run.err);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

ProgramRun runProgramUnder(const std::vector<std::string>& wrapper, const std::string& program,
                           const std::vector<std::string>& args, const ProgramSetting& setting)
{
    if (wrapper.empty())
        return runProgram(program, args, setting);
    std::vector<std::string> all(wrapper.begin() + 1, wrapper.end());
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(wrapper.front(), all, setting);
}
