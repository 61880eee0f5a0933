#include "helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin_app::emf_detail {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child between fork and exec, so only async-signal-safe calls.
// Never returns.
[[noreturn]] void exec_child(const char* program, char* const argv[], char* const envp[], int socket_fd,
                             int null_fd, int status_fd, const HelperLimits& limits) {
  // A descriptor dup2'ed onto itself would keep its close-on-exec flag:
  // the sources are first moved above 2.
  const int s = fcntl(socket_fd, F_DUPFD, 3);
  const int n = fcntl(null_fd, F_DUPFD, 3);
  int e = 0;
  if (s < 0 || n < 0 || dup2(s, 0) < 0 || dup2(s, 1) < 0 || dup2(n, 2) < 0) e = errno;

  // Handlers of the editor are no use in the helper; ignored signals stay
  // ignored, as exec keeps them anyway.
  for (int sig = 1; e == 0 && sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigaction(sig, &dfl, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  const rlimit as{limits.address_space, limits.address_space};
  const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
  const rlimit core{0, 0};
  if (e == 0 && (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0 ||
                 setrlimit(RLIMIT_CORE, &core) != 0)) {
    e = errno;
  }

  // Every descriptor above 2 closes on exec; the status pipe already does,
  // and so tells the parent that exec succeeded.
  if (e == 0 && close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    rlimit files{};
    const rlim_t top = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                           ? files.rlim_cur
                           : rlim_t{1} << 20;
    for (rlim_t fd = 3; fd < top; ++fd) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  }

  if (e == 0) {
    execve(program, argv, envp);
    e = errno;
  }
  while (write(status_fd, &e, sizeof e) < 0 && errno == EINTR) {
  }
  _exit(127);
}

}  // namespace

Started start_helper(const std::filesystem::path& program, const std::vector<std::string>& environment,
                     const HelperLimits& limits) {
  Started out;
  // Everything the child needs is made before fork: after it, in a process
  // with threads, the child may not allocate.
  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int sv[2] = {-1, -1};
  int status[2] = {-1, -1};
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0 ||
      pipe2(status, O_CLOEXEC) != 0) {
    close_fd(null_fd), close_fd(sv[0]), close_fd(sv[1]), close_fd(status[0]), close_fd(status[1]);
    return out;
  }
  // Larger buffers move a big answer in fewer rounds; the system may refuse.
  const int buffer = 1 << 20;
  for (int fd : sv) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }

  // No signal handler of the editor may run in the child before exec.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = fork();
  if (pid == 0) exec_child(path.c_str(), argv.data(), envp.data(), sv[1], null_fd, status[1], limits);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close_fd(sv[1]);
  close_fd(null_fd);
  close_fd(status[1]);
  if (pid < 0) {
    close_fd(sv[0]), close_fd(status[0]);
    return out;
  }

  int child_errno = 0;
  ssize_t got;
  do {
    got = read(status[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close_fd(status[0]);
  if (got != 0) {
    // The child could not exec (or its report was cut short): it has
    // exited or is about to.
    reap_helper(pid, true);
    close_fd(sv[0]);
    out.error = got == sizeof child_errno &&
                        (child_errno == ENOENT || child_errno == EACCES || child_errno == ENOEXEC ||
                         child_errno == ENOTDIR || child_errno == ELOOP || child_errno == ENAMETOOLONG ||
                         child_errno == EISDIR || child_errno == EPERM)
                    ? StartError::unavailable
                    : StartError::failed;
    return out;
  }
  out.process = {pid, sv[0]};
  out.ok = true;
  return out;
}

namespace {

bool reaped(pid_t pid, int options) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, options);
    if (r == pid) return true;
    if (r == 0) return false;
    if (errno == EINTR) continue;
    return true;  // ECHILD: already reaped (or SIGCHLD ignored)
  }
}

}  // namespace

bool has_ended(pid_t pid) { return pid <= 0 || reaped(pid, WNOHANG); }

void reap_helper(pid_t pid, bool graceful, int grace_ms) {
  if (pid <= 0) return;
  if (graceful) {
    for (int waited = 0; waited < grace_ms; waited += 5) {
      if (reaped(pid, WNOHANG)) return;
      const timespec step{0, 5'000'000};
      nanosleep(&step, nullptr);
    }
  }
  kill(pid, SIGKILL);
  reaped(pid, 0);
}

}  // namespace tavrin_app::emf_detail
