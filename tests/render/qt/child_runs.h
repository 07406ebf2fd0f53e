#pragma once
// Runs of this test program in child processes, each reporting by lines on a
// pipe of its own: a child that crashes takes only itself down, and its last
// line says where it was. The child is the same executable (/proc/self/exe),
// started with the given arguments and the parent's environment with the
// given variables set anew; its report pipe is file descriptor 3, named to
// it in TS_CHILD_REPORT_FD.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace ts::child {

inline constexpr int kReportFd = 3;

// The child's side: its report descriptor, or -1 when this process is no child.
inline int ReportFd() {
    const char* v = std::getenv("TS_CHILD_REPORT_FD");
    return v != nullptr ? std::atoi(v) : -1;
}

// Writes one line (a newline is added) in one write(), as a crash may follow.
inline void Report(int fd, const std::string& line) {
    const std::string l = line + "\n";
    for (size_t done = 0; done < l.size();) {
        const ssize_t n = write(fd, l.data() + done, l.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<size_t>(n);
    }
}

// How a child ended: exited with `code`, or killed by `signal`.
struct End {
    int code = 0, signal = 0;
};

class Child {
public:
    // Starts the child; false when it could not be started.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        // The parent's environment without the variables given anew.
        std::vector<std::string> envText = env;
        envText.push_back("TS_CHILD_REPORT_FD=" + std::to_string(kReportFd));
        const auto givenAnew = [&](const char* e) {
            for (const std::string& g : envText) {
                const size_t name = g.find('=') + 1;
                if (std::strncmp(e, g.c_str(), name) == 0) return true;
            }
            return false;
        };
        for (char** e = environ; *e != nullptr; ++e)
            if (!givenAnew(*e)) envText.emplace_back(*e);
        std::vector<std::string> argText = {"/proc/self/exe"};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& a : argText) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
        const int failed = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed != 0) {
            close(fds[0]);
            return false;
        }
        fd_ = fds[0];
        return true;
    }

    // Reads what the child has written, giving each whole line to `line`;
    // false once the pipe is closed (the child has ended or is ending).
    bool Read(const std::function<void(const std::string&)>& line) {
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) return true;
        if (n > 0) {
            pending_.append(buf, static_cast<size_t>(n));
            for (size_t eol; (eol = pending_.find('\n')) != std::string::npos; pending_.erase(0, eol + 1))
                line(pending_.substr(0, eol));
            return true;
        }
        if (!pending_.empty()) line(pending_);  // a line cut short by the end
        pending_.clear();
        return false;
    }

    // Waits for the child to end.
    End Wait() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        End e;
        if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
        else e.code = WEXITSTATUS(status);
        return e;
    }

    int fd() const { return fd_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
};

// Runs children side by side until each has ended: `start(k)` starts child k
// (false: no child k), `line(k, text)` takes its lines, `ended(k, end)` is
// told how it ended and may start it again (returning true) to go on.
inline void RunAll(size_t count, const std::function<bool(size_t, Child&)>& start,
                   const std::function<void(size_t, const std::string&)>& line,
                   const std::function<bool(size_t, Child&, End)>& ended) {
    std::vector<Child> children(count);
    std::vector<bool> running(count, false);
    for (size_t k = 0; k < count; ++k) running[k] = start(k, children[k]);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t k = 0; k < count; ++k)
            if (running[k]) {
                fds.push_back({children[k].fd(), POLLIN, 0});
                which.push_back(k);
            }
        if (fds.empty()) return;
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const size_t k = which[i];
            if (children[k].Read([&](const std::string& text) { line(k, text); })) continue;
            const End e = children[k].Wait();
            children[k] = Child{};
            running[k] = ended(k, children[k], e);
        }
    }
}

}  // namespace ts::child
