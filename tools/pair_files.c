/*
 * pair_files.c --
 *
 *	Files of a database pair as the tool handles them as a whole: stems
 *	and file names, copies that are synced, the writer's marker, and
 *	putting a complete new pair in the place of an old one.
 */
#define _XOPEN_SOURCE 700
#include "pair_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The stem of a database name, by the library's rule: the name without its
 * last extension; the scan back from the end stops at a directory
 * separator and never looks at the first character.  Malloc'd. */
char *stemOf(const char *name) {
  size_t n = strlen(name), i;
  char *stem = (char *)malloc(n + 1);
  if (stem == NULL) return NULL;
  memcpy(stem, name, n + 1);
  for (i = n; i-- > 1;) {
    if (name[i] == '/' || name[i] == '\\') break;
    if (name[i] == '.') {
      stem[i] = '\0';
      break;
    }
  }
  return stem;
}

/* stem + suffix, malloc'd. */
char *withSuffix(const char *stem, const char *suffix) {
  size_t a = strlen(stem), b = strlen(suffix);
  char *path = (char *)malloc(a + b + 1);
  if (path == NULL) return NULL;
  memcpy(path, stem, a);
  memcpy(path + a, suffix, b + 1);
  return path;
}

/* Makes the directory entries of path durable. */
void syncDirectoryOf(const char *path) {
  char *dir = withSuffix(path, "");
  char *slash;
  int fd;
  if (dir == NULL) return;
  slash = strrchr(dir, '/');
  if (slash == NULL)
    strcpy(dir, ".");
  else if (slash == dir)
    dir[1] = '\0';
  else
    *slash = '\0';
  fd = open(dir, O_RDONLY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  free(dir);
}

/* Copies a file and syncs the copy.  0, or -1 with errno set. */
int copyFile(const char *from, const char *to) {
  char buffer[65536];
  int in = open(from, O_RDONLY), out, error = 0;
  ssize_t n;
  if (in < 0) return -1;
  out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    error = errno;
    close(in);
    errno = error;
    return -1;
  }
  while (error == 0 && (n = read(in, buffer, sizeof buffer)) != 0) {
    ssize_t done = 0;
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    while (done < n) {
      ssize_t w = write(out, buffer + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = w < 0 ? errno : EIO;
        break;
      }
      done += w;
    }
  }
  if (error == 0 && fsync(out) != 0) error = errno;
  if (close(out) != 0 && error == 0) error = errno;
  close(in);
  errno = error;
  return error == 0 ? 0 : -1;
}


int readMarker(const char *stem, Marker *m) {
  char *path = withSuffix(stem, ".writing");
  char host[256] = "", here[256] = "", line[4200];
  FILE *f = path != NULL ? fopen(path, "r") : NULL;
  free(path);
  memset(m, 0, sizeof *m);
  if (f == NULL) return errno == ENOENT ? 0 : (m->running = 1);
  if (fgets(line, sizeof line, f) == NULL || sscanf(line, "%ld %255s", &m->pid, host) != 2)
    m->pid = 0;
  if (fgets(line, sizeof line, f) != NULL && strncmp(line, "replace ", 8) == 0) {
    size_t n = strlen(line + 8);
    if (n > 0 && line[8 + n - 1] == '\n') line[8 + --n] = '\0';
    if (n < sizeof m->newStem) memcpy(m->newStem, line + 8, n + 1);
  }
  fclose(f);
  gethostname(here, sizeof here - 1);
  if (m->pid > 0)
    m->running = strcmp(host, here) != 0 || kill((pid_t)m->pid, 0) == 0 || errno == EPERM;
  return 1;
}

/* Finishes a replacement that a stopped run of the tool left half done:
 * the new pair was complete when the marker was written, so what is left
 * of it is moved into place.  Nothing happens when the stem has no such
 * marker or its writer still runs, or when the renames fail (a read-only
 * file system: the open then reports the marker). */
void finishReplacement(const char *stem) {
  Marker m;
  const char *exts[2] = {".dat", ".idx"};
  int i, ok = 1;
  char *marker;
  if (!readMarker(stem, &m) || m.running || m.newStem[0] == '\0') return;
  for (i = 0; i < 2; i++) {
    char *from = withSuffix(m.newStem, exts[i]), *to = withSuffix(stem, exts[i]);
    struct stat st;
    if (from == NULL || to == NULL || (stat(from, &st) == 0 && rename(from, to) != 0)) ok = 0;
    free(from);
    free(to);
  }
  marker = withSuffix(stem, ".writing");
  if (ok && marker != NULL) {
    syncDirectoryOf(marker);
    unlink(marker);
    syncDirectoryOf(marker);
  }
  free(marker);
}

/* Removes the new pair of a run that failed (and a marker it left). */
void removeNewPair(const char *newStem) {
  const char *exts[3] = {".dat", ".idx", ".writing"};
  int i;
  for (i = 0; i < 3; i++) {
    char *path = withSuffix(newStem, exts[i]);
    if (path != NULL) unlink(path);
    free(path);
  }
}

/* Puts the complete, synced pair of newStem in the place of stem's.  The
 * marker written first names the new pair, so that a run stopped between
 * the two renames is finished by the next one.  0, or -1 with a message. */
int replacePair(const char *progname, const char *stem, const char *newStem) {
  char *marker = withSuffix(stem, ".writing");
  char host[256] = "", text[4400];
  const char *exts[2] = {".dat", ".idx"};
  int fd, i, ok = 1;
  if (marker == NULL) return -1;
  gethostname(host, sizeof host - 1);
  snprintf(text, sizeof text, "%ld %s\nreplace %s\n", (long)getpid(),
           host[0] != '\0' ? host : "localhost", newStem);
  fd = open(marker, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0 || write(fd, text, strlen(text)) != (ssize_t)strlen(text) || fsync(fd) != 0) {
    fprintf(stderr, "%s: can't write '%s': %s\n", progname, marker, strerror(errno));
    if (fd >= 0) {
      close(fd);
      unlink(marker);
    }
    free(marker);
    return -1;
  }
  close(fd);
  syncDirectoryOf(marker);
  for (i = 0; i < 2 && ok; i++) {
    char *from = withSuffix(newStem, exts[i]), *to = withSuffix(stem, exts[i]);
    if (from == NULL || to == NULL || rename(from, to) != 0) {
      fprintf(stderr, "%s: can't rename '%s': %s\n", progname, from != NULL ? from : "",
              strerror(errno));
      ok = 0;
    }
    free(from);
    free(to);
  }
  syncDirectoryOf(marker);
  /* A failed rename leaves the marker: the next run finishes the work. */
  if (ok) {
    unlink(marker);
    syncDirectoryOf(marker);
  }
  free(marker);
  return ok ? 0 : -1;
}

