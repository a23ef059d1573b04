// lookup_source.cpp -- the source record: reading input characters and
// consuming them (see lookup.h).
#include <cstring>

#include "base/trace.h"
#include "drl/term.h"
#include "mslex/lookup.h"
#include "mslex/utf_case.h"

LookupSource::LookupSource(DraviReadProc readerProc, void *readerData)
    : input(kInputChunk, '\0'), reader(readerProc), clientData(readerData) {}

void ms_readChar(LookupSource *source) {
  if (source == nullptr || source->eof) return;
  unsigned char bytes[3];
  int wanted = 1;
  int got = 0;
  while (got < wanted) {
    int c = source->reader != nullptr ? source->reader(source->clientData) : 0;
    if (c <= 0 || c > 255) {
      // The end of input.  A sequence cut short keeps the bytes read: they
      // stand for themselves when decoded.
      source->eof = 1;
      source->endofline = 1;
      break;
    }
    bytes[got++] = static_cast<unsigned char>(c);
    if (got == 1) wanted = Utf_sequenceLength(bytes[0]);
  }
  if (got == 0) return;
  // The buffer grows in chunks and always keeps room for the terminating 0.
  while (source->inpEnd + got + 1 >= source->inpSize())
    source->input.resize(source->input.size() + kInputChunk, '\0');
  if (source->inpEnd < 0) {
    traceWrite("$$$ inpEnd kleiner 0\n");
    return;
  }
  if (bytes[0] == '\n') source->endofline = 1;
  memcpy(source->input.data() + source->inpEnd, bytes, static_cast<size_t>(got));
  source->inpEnd += got;
  source->input[source->inpEnd] = '\0';
}

int32_t ms_shiftInput(LookupSource *source, int32_t n) {
  if (source == nullptr || n <= 0 || source->inpEnd <= 0) return 0;
  if (n > source->inpEnd) n = source->inpEnd;
  char *buffer = source->input.data();
  int32_t rest = source->inpEnd - n;
  memmove(buffer, buffer + n, static_cast<size_t>(rest));
  // Bytes past the end are 0, as the walk expects of bytes not yet read.
  memset(buffer + rest, 0, static_cast<size_t>(n) + 1);
  source->inpEnd = rest;
  return n;
}

LookupSet::LookupSet(LookupSet &&other) noexcept
    : unknown(other.unknown), ignore(other.ignore), results(std::move(other.results)) {
  other.results.clear();
  other.unknown = other.ignore = 0;
}

LookupSet &LookupSet::operator=(LookupSet &&other) noexcept {
  if (this != &other) {
    clear();
    unknown = other.unknown;
    ignore = other.ignore;
    results = std::move(other.results);
    other.results.clear();
    other.unknown = other.ignore = 0;
  }
  return *this;
}

void LookupSet::clear() {
  for (LookupResult &r : results) Lst_freeList(r.drl);
  results.clear();
  unknown = ignore = 0;
}
