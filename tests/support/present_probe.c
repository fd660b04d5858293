/* Watches a program's start-up from inside, for the saver's start-up test and
 * bench. Loaded with LD_PRELOAD: wraps SDL_CreateWindow and SDL_ShowWindow
 * (the first window made visible is the moment the user sees a window),
 * Mix_OpenAudio (the sound device) and SDL_GL_SwapWindow (a present). It
 * appends one line per event to $PRESENT_PROBE_FILE, with CLOCK_MONOTONIC
 * nanoseconds:
 *
 *   window NS           the first visible window: one made without
 *                       SDL_WINDOW_HIDDEN (noted once SDL_CreateWindow has
 *                       mapped it) or one shown later (noted as
 *                       SDL_ShowWindow is called), whichever comes first
 *   audio NS            the sound device is opened
 *   hidden-present NS   a present into a window not shown yet: it is drawn,
 *                       but nobody sees it (a window system keeps no picture
 *                       of an unmapped window)
 *   present NS W H      the first present into a shown window, the first
 *                       picture the user can see; W x H RGBA pixels follow
 *                       in $PRESENT_PROBE_FILE.rgba, top row first
 *
 * Only the first of each is written. SDL and the mixer are linked by the
 * program, so the wrappers find them with RTLD_NEXT; OpenGL is reached
 * through SDL_GL_GetProcAddress as the program reaches it. SDL's own calls
 * inside the library do not pass through these wrappers: SDL_CreateWindow
 * showing its window is seen when SDL_CreateWindow returns. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define PROBE_WINDOW_SHOWN 0x00000004u  /* SDL_WINDOW_SHOWN */
#define PROBE_WINDOW_HIDDEN 0x00000008u /* SDL_WINDOW_HIDDEN */
#define PROBE_READ_FRAMEBUFFER 0x8CA8u  /* GL_READ_FRAMEBUFFER */
#define PROBE_READ_FRAMEBUFFER_BINDING 0x8CAAu
#define PROBE_READ_BUFFER 0x0C02u
#define PROBE_BACK 0x0405u
#define PROBE_PACK_ALIGNMENT 0x0D05u
#define PROBE_RGBA 0x1908u
#define PROBE_UNSIGNED_BYTE 0x1401u

static int windowSeen, audioSeen, hiddenPresentSeen, presentSeen;

static long long Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void Note(const char* line) {
  const char* path = getenv("PRESENT_PROBE_FILE");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  if (write(fd, line, strlen(line)) < 0) { /* nothing more to do */ }
  close(fd);
}

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void NoteWindow(void) {
  if (windowSeen) return;
  windowSeen = 1;
  char line[64];
  snprintf(line, sizeof line, "window %lld\n", Now());
  Note(line);
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
  static void* (*next)(const char*, int, int, int, int, uint32_t);
  if (!next) next = (void* (*)(const char*, int, int, int, int, uint32_t))Next("SDL_CreateWindow");
  void* window = next ? next(title, x, y, w, h, flags) : NULL;
  if (window && !(flags & PROBE_WINDOW_HIDDEN)) NoteWindow();
  return window;
}

/* Noted before SDL maps the window: from then on it may be on the screen. */
void SDL_ShowWindow(void* window) {
  static void (*next)(void*);
  if (!next) next = (void (*)(void*))Next("SDL_ShowWindow");
  if (window) NoteWindow();
  if (next) next(window);
}

int Mix_OpenAudio(int frequency, uint16_t format, int channels, int chunkSize) {
  static int (*next)(int, uint16_t, int, int);
  if (!next) next = (int (*)(int, uint16_t, int, int))Next("Mix_OpenAudio");
  if (!audioSeen) {
    audioSeen = 1;
    char line[64];
    snprintf(line, sizeof line, "audio %lld\n", Now());
    Note(line);
  }
  return next ? next(frequency, format, channels, chunkSize) : -1;
}

/* The back buffer about to be shown, top row first, into PATH.rgba. */
static void SavePixels(void* window, int* width, int* height) {
  void* (*getProc)(const char*) = (void* (*)(const char*))Next("SDL_GL_GetProcAddress");
  void (*drawableSize)(void*, int*, int*) = (void (*)(void*, int*, int*))Next("SDL_GL_GetDrawableSize");
  const char* path = getenv("PRESENT_PROBE_FILE");
  *width = *height = 0;
  if (!getProc || !drawableSize || !path) return;
  void (*getIntegerv)(unsigned, int*) = (void (*)(unsigned, int*))getProc("glGetIntegerv");
  void (*bindFramebuffer)(unsigned, unsigned) = (void (*)(unsigned, unsigned))getProc("glBindFramebuffer");
  void (*readBuffer)(unsigned) = (void (*)(unsigned))getProc("glReadBuffer");
  void (*pixelStorei)(unsigned, int) = (void (*)(unsigned, int))getProc("glPixelStorei");
  void (*readPixels)(int, int, int, int, unsigned, unsigned, void*) =
      (void (*)(int, int, int, int, unsigned, unsigned, void*))getProc("glReadPixels");
  if (!getIntegerv || !bindFramebuffer || !readBuffer || !pixelStorei || !readPixels) return;
  int w = 0, h = 0;
  drawableSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  unsigned char* pixels = malloc((size_t)w * (size_t)h * 4);
  if (!pixels) return;
  int framebuffer = 0, buffer = 0, alignment = 0;
  getIntegerv(PROBE_READ_FRAMEBUFFER_BINDING, &framebuffer);
  getIntegerv(PROBE_PACK_ALIGNMENT, &alignment);
  bindFramebuffer(PROBE_READ_FRAMEBUFFER, 0);
  getIntegerv(PROBE_READ_BUFFER, &buffer);
  readBuffer(PROBE_BACK);
  pixelStorei(PROBE_PACK_ALIGNMENT, 1);
  readPixels(0, 0, w, h, PROBE_RGBA, PROBE_UNSIGNED_BYTE, pixels);
  /* The program's state as it was: it caches these bindings. */
  pixelStorei(PROBE_PACK_ALIGNMENT, alignment);
  readBuffer((unsigned)buffer);
  bindFramebuffer(PROBE_READ_FRAMEBUFFER, (unsigned)framebuffer);
  char rgba[4096];
  snprintf(rgba, sizeof rgba, "%s.rgba", path);
  int fd = open(rgba, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    const size_t row = (size_t)w * 4;
    int ok = 1;
    for (int y = h - 1; y >= 0 && ok; --y) ok = write(fd, pixels + row * (size_t)y, row) == (ssize_t)row;
    close(fd);
    if (ok) *width = w, *height = h;
  }
  free(pixels);
}

/* Whether SDL has the window on the screen: shown and not hidden since. */
static int Visible(void* window) {
  static uint32_t (*flagsOf)(void*);
  if (!flagsOf) flagsOf = (uint32_t (*)(void*))Next("SDL_GetWindowFlags");
  if (!flagsOf) return 1;
  const uint32_t flags = flagsOf(window);
  return (flags & PROBE_WINDOW_SHOWN) && !(flags & PROBE_WINDOW_HIDDEN);
}

void SDL_GL_SwapWindow(void* window) {
  static void (*next)(void*);
  if (!next) next = (void (*)(void*))Next("SDL_GL_SwapWindow");
  if (!presentSeen && !Visible(window)) {
    if (!hiddenPresentSeen) {
      hiddenPresentSeen = 1;
      char line[64];
      snprintf(line, sizeof line, "hidden-present %lld\n", Now());
      Note(line);
    }
  } else if (!presentSeen) {
    presentSeen = 1;
    const long long at = Now();
    int width = 0, height = 0;
    SavePixels(window, &width, &height);
    char line[96];
    snprintf(line, sizeof line, "present %lld %d %d\n", at, width, height);
    Note(line);
  }
  if (next) next(window);
}
