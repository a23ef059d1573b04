// write_marker.h -- the marker file that says a database is being written.
//
// A session that may write a database (opened with "r+" or created with
// "w") creates the marker before its first write and removes it after its
// final sync and close, when nothing failed.  A marker that outlives its
// writer tells the next opener that the pair may hold half a change.
//
// On-disk format: the file stem + ".writing", text in lines:
//
//   LINE  CONTENTS
//   1     "<pid> <host>": the writing process and the name of its host
//   2     optional, "replace <stem>": the dravi tool is replacing the pair
//         with the complete pair of <stem> (see docs/file-formats.md)
//
// Who holds a marker: a marker whose process runs on this host is live,
// one whose process has ended is stale.  A marker of this process is live
// while one of its databases holds it.  A marker of another host, or one
// that cannot be read, cannot be judged and counts as live.  An empty or
// unreadable first line (a writer stopped while making the marker) is
// stale.
#ifndef DRAVI_DRAVIDB_WRITE_MARKER_H
#define DRAVI_DRAVIDB_WRITE_MARKER_H

#include <string>

enum class MarkerState {
  kNone,   // no marker
  kLive,   // a running writer holds it (or it cannot be judged)
  kStale   // its writer stopped
};

struct MarkerInfo {
  MarkerState state = MarkerState::kNone;
  long pid = 0;      // the writer, when the marker names one
  std::string host;  // its host
  int error = 0;     // errno when the marker is there but cannot be read
};

// The marker's path for a stem.
std::string marker_path(const std::string &stem);

// What the marker of stem says.
MarkerInfo marker_inspect(const std::string &stem);

// Creates the marker of stem for this process and makes it durable.
// False with errno set (EEXIST: there is one already).
bool marker_create(const std::string &stem);

// Removes the marker of stem (one this process made, or a stale one).
void marker_remove(const std::string &stem);

// Leaves the marker of stem in place but no longer holds it: it now tells
// that its writer stopped.
void marker_release(const std::string &stem);

#endif  // DRAVI_DRAVIDB_WRITE_MARKER_H
