#include "viewer_xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

bool XvfbServer::start()
{
  int fds[2];
  if (pipe(fds) != 0)
    return false;
  pid_ = fork();
  if (pid_ < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid_ == 0) {
    // the server goes with the test process, however that ends
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    // -displayfd: the server takes the first free display number and writes
    // it to the descriptor once it accepts connections. -noreset: a test that
    // starts the program again right after the last one ended must not meet a
    // server in the middle of its reset, which refuses the new client.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x1024x24",
           "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n')
      break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

void XvfbServer::stop()
{
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  display_.clear();
}

bool XvfbServer::startAsDisplay()
{
  if (!start())
    return false;
  setenv("DISPLAY", display_.c_str(), 1);
  // Without a bus address GLib starts a session bus of its own on this X
  // server (dbus-launch, where installed), which dies with the server and
  // takes every process connected to it down with SIGTERM. The toolkit needs
  // no bus, so the tests give it none: the result cannot depend on what else
  // is installed or running.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return true;
}
