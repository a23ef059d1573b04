// trace.h -- the process-wide trace log.
//
// The trace log is a developer's text file.  It is off until traceEnable()
// switches it on, or until the environment variable DRAVI_TRACE is found set
// to a value other than "" and "0"; the variable is read once, at the first
// Dravi_Init or the first trace write, whichever comes first.  From then on
// the first traceWrite() opens the file and every later write appends to it
// and flushes, so the log is complete up to the last line even if the
// process dies.  While the trace is off a trace call costs two flag tests
// and no file is ever created.
//
// The file name is the value of the environment variable DRAVI_LOGFILE,
// expanded as a strftime pattern with the local time and opened for
// appending.  Without that variable the pattern "dravi_%Y%m%d-%H%M%S.log" is
// expanded in the temporary directory ($TMPDIR, else /tmp) and the file is
// created afresh.  When the name expands to nothing or the file cannot be
// opened, the write is dropped and the next write tries again.  Each opening
// writes the header "\n****\n* Log started at MM/DD/YY HH:MM:SS\n****\n".
//
// The log is shared by all threads: the switch is atomic, and each trace
// call writes its text whole under a lock, so the lines of threads that
// trace at once do not mix.  TEST_traceReset must not run while another
// thread traces.
//
// Lines follow one convention throughout the library: "*** module/function"
// when a function starts, "$$$ description" for an anomaly, and indented
// detail lines.
#ifndef DRAVI_BASE_TRACE_H
#define DRAVI_BASE_TRACE_H

#include <atomic>
#include <cstdarg>

// Set by traceEnable() or from DRAVI_TRACE; callers test it before they
// build costly trace text.
extern std::atomic<bool> traceOn;

// Turns the trace log on.  There is no way to turn it off again.
void traceEnable();

// Reads DRAVI_TRACE, the first time only, and turns the trace log on when
// it is set to a value other than "" and "0".  Dravi_Init calls it, and so
// does the first trace write.
void traceReadEnvironment();

// Writes printf-style text to the trace log (no prefix, no newline added)
// and flushes.  Returns 0 and writes nothing when the trace is off or the
// log cannot be opened; otherwise the number of bytes written.
int traceWrite(const char *format, ...) __attribute__((format(printf, 1, 2)));
int traceWriteV(const char *format, va_list args);

// Test hook: closes the log file (if open), switches the trace off and
// forgets that DRAVI_TRACE was read, so a test can check a fresh start.
void TEST_traceReset();

#endif  // DRAVI_BASE_TRACE_H
