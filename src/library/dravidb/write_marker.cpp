// write_marker.cpp -- creating, judging and removing the writer's marker
// (see write_marker.h).  All file access goes through the data I/O table.
#include "dravidb/write_marker.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "dravidb/data_io.h"

namespace {

// The markers this process holds, by path: a marker that names this
// process but is not listed here was left by a database of ours that
// stopped while writing.
std::mutex g_heldLock;
std::set<std::string> &held() {
  static auto *paths = new std::set<std::string>;  // never destroyed, as the
  return *paths;                                  // last close may come late
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::string directoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a new entry of the directory durable; a file system that cannot
// sync directories is no reason to fail.
void syncDirectory(const std::string &path) {
  int fd = dataIo().open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  dataIo().fsync(fd);
  dataIo().close(fd);
}

bool processRuns(long pid) {
  if (pid <= 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string marker_path(const std::string &stem) { return stem + ".writing"; }

MarkerInfo marker_inspect(const std::string &stem) {
  MarkerInfo info;
  std::string path = marker_path(stem);
  int fd = dataIo().open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    if (errno != ENOENT) {
      info.state = MarkerState::kLive;
      info.error = errno;
    }
    return info;
  }
  char text[512] = {};
  size_t got = dataReadUpTo(fd, text, sizeof text - 1, 0);
  dataIo().close(fd);
  text[got] = '\0';
  char host[256] = {};
  long pid = 0;
  if (sscanf(text, "%ld %255s", &pid, host) != 2 || pid <= 0) {
    info.state = MarkerState::kStale;  // stopped while making the marker
    return info;
  }
  info.pid = pid;
  info.host = host;
  if (info.host != hostName()) {
    info.state = MarkerState::kLive;  // cannot be judged from here
  } else if (pid == static_cast<long>(getpid())) {
    std::lock_guard<std::mutex> lock(g_heldLock);
    info.state = held().count(path) != 0 ? MarkerState::kLive : MarkerState::kStale;
  } else {
    info.state = processRuns(pid) ? MarkerState::kLive : MarkerState::kStale;
  }
  return info;
}

bool marker_create(const std::string &stem) {
  std::string path = marker_path(stem);
  int fd = dataIo().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  std::string line = std::to_string(static_cast<long>(getpid())) + " " + hostName() + "\n";
  bool ok = dataWriteFull(fd, line.data(), line.size(), 0) && dataIo().fsync(fd) == 0;
  int error = errno;
  if (dataIo().close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    dataIo().unlink(path.c_str());
    errno = error;
    return false;
  }
  syncDirectory(path);
  std::lock_guard<std::mutex> lock(g_heldLock);
  held().insert(path);
  return true;
}

void marker_remove(const std::string &stem) {
  std::string path = marker_path(stem);
  dataIo().unlink(path.c_str());
  std::lock_guard<std::mutex> lock(g_heldLock);
  held().erase(path);
}

void marker_release(const std::string &stem) {
  std::lock_guard<std::mutex> lock(g_heldLock);
  held().erase(marker_path(stem));
}
