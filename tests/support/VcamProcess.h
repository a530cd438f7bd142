// One morvex-vcam process on a test's bus: started with its model, serial number, frame rate and
// any further options, frozen and thawed as a whole (SIGSTOP, SIGCONT), killed and reaped with its
// owner.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

class VcamProcess {
public:
    VcamProcess(const std::string& program, const std::string& bus, const char* model, const char* serial,
                const char* fps = "30", const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {program, "--model", model,   "--serial", serial,
                                         "--bus", bus,       "--fps", fps};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~VcamProcess() { kill(); }
    VcamProcess(const VcamProcess&) = delete;
    VcamProcess& operator=(const VcamProcess&) = delete;

    bool running() const { return pid_ > 0; }
    // The whole process stops where it is: no frame, no answer, its links stay open.
    void freeze() { signal(SIGSTOP); }
    void thaw() { signal(SIGCONT); }
    // SIGKILL: the process ends without detaching, its socket file stays on the bus.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    pid_t pid_ = -1;
};
