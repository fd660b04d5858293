/* Counts the frames a program presents, for bench/saver_cpu_vs_stock.sh.
 * Loaded with LD_PRELOAD: wraps eglSwapBuffers and glXSwapBuffers (the stock
 * hack presents with one of them, by how it was built) and SDL_GL_SwapWindow (ours; SDL looks GLX up privately, past any
 * preload), and rewrites the count into $SWAP_COUNT_FILE after every frame,
 * so it is there however the program ends. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static long frames;
static int fd = -1;

static void Count(void) {
  ++frames;
  if (fd < 0) {
    const char* path = getenv("SWAP_COUNT_FILE");
    if (!path) return;
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
  }
  char text[32];
  int n = snprintf(text, sizeof text, "%20ld\n", frames);
  if (pwrite(fd, text, (size_t)n, 0) != n) return;
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  static void (*next)(void*, unsigned long);
  if (!next) next = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
  Count();
  if (next) next(display, drawable);
}

unsigned eglSwapBuffers(void* display, void* surface) {
  static unsigned (*next)(void*, void*);
  if (!next) next = (unsigned (*)(void*, void*))dlsym(RTLD_NEXT, "eglSwapBuffers");
  Count();
  return next ? next(display, surface) : 0;
}

void SDL_GL_SwapWindow(void* window) {
  static void (*next)(void*);
  if (!next) next = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  Count();
  if (next) next(window);
}
