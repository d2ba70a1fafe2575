// A private X server for one test process: Xvfb on a display number it picks
// itself, so that tests running in parallel never share a server.
#ifndef GVX_TEST_VIEWER_XVFB_H
#define GVX_TEST_VIEWER_XVFB_H

#include <sys/types.h>

#include <string>

class XvfbServer {
public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { stop(); }

  // Starts the server and waits until it accepts clients; false when it
  // cannot be started within a few seconds.
  bool start();
  // start(), then points this process's DISPLAY (and every program it starts)
  // at the server, with the session bus disabled.
  bool startAsDisplay();
  void stop();
  // ":N", empty while no server runs.
  const std::string& display() const { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

#endif
