/* The sample that draws with OpenVG: it starts graphics with allocators of
 * its own over the user heap (the runtime's small arena cannot hold a
 * drawing surface), binds OpenVG, draws a scene into a pbuffer the size of
 * the LCD and copies it into the LCD's front buffer with eglCopyBuffers.
 *
 * The scene, laid out on a 240 x 320 plan (y up, as OpenVG counts) and
 * scaled to the LCD:
 *   - a dark blue background inside a thin white frame (a stroked rounded
 *     rectangle);
 *   - a band across the top filled with a linear gradient from orange to
 *     purple, with "OPENVG" written on it in white glyphs;
 *   - a yellow star with a red outline (filled and stroked);
 *   - a disc filled with a checkered pattern;
 *   - an image whose red grows to the right and green upwards;
 *   - a cyan wave, a stroked cubic curve with round ends.
 * Run it with the launcher's --screenshot FILE to see it. It uses the
 * system's public headers only. */
#include <ndk_app.h>

/* ---- Allocators over the user heap ----
 * Blocks carry their payload size in front; free blocks wait in a list in
 * address order, and neighbours merge when freed. */

typedef struct FreeBlock {
  size_t size; /* bytes after the header */
  struct FreeBlock* next;
} FreeBlock;

#define HEADER sizeof(FreeBlock) /* 8 bytes: payloads stay 8-aligned */
#define HEAP_STEP (256 * 1024)

static FreeBlock* free_list;

static size_t rounded(size_t size) { return (size + 7) & ~(size_t)7; }

/* Puts a block into the free list, merging it with the blocks it touches. */
static void release_block(FreeBlock* block) {
  FreeBlock* before = 0;
  FreeBlock* after = free_list;
  while (after != 0 && after < block) {
    before = after;
    after = after->next;
  }
  block->next = after;
  if (after != 0 && (char*)block + HEADER + block->size == (char*)after) {
    block->size += HEADER + after->size;
    block->next = after->next;
  }
  if (before == 0) {
    free_list = block;
  } else if ((char*)before + HEADER + before->size == (char*)block) {
    before->size += HEADER + block->size;
    before->next = block->next;
  } else {
    before->next = block;
  }
}

static int grow_heap(size_t size) {
  size_t bytes = size + HEADER > HEAP_STEP ? rounded(size + HEADER) : HEAP_STEP;
  void* start = sbrk((ssize_t)bytes);
  if (start == (void*)-1) return 0;
  FreeBlock* block = (FreeBlock*)(((uintptr_t)start + 7) & ~(uintptr_t)7);
  block->size = bytes - ((char*)block - (char*)start) - HEADER;
  release_block(block);
  return 1;
}

static void* scene_alloc(size_t size) {
  size = rounded(size == 0 ? 1 : size);
  for (int attempt = 0; attempt < 2; ++attempt) {
    FreeBlock* before = 0;
    for (FreeBlock* b = free_list; b != 0; before = b, b = b->next) {
      if (b->size < size) continue;
      FreeBlock* rest = b->next;
      if (b->size >= size + HEADER + 8) {
        rest = (FreeBlock*)((char*)b + HEADER + size);
        rest->size = b->size - size - HEADER;
        rest->next = b->next;
        b->size = size;
      }
      if (before == 0) {
        free_list = rest;
      } else {
        before->next = rest;
      }
      return (char*)b + HEADER;
    }
    if (!grow_heap(size)) return 0;
  }
  return 0;
}

static void scene_free(void* block) {
  if (block != 0) release_block((FreeBlock*)((char*)block - HEADER));
}

static void* scene_realloc(void* block, size_t size) {
  if (block == 0) return scene_alloc(size);
  FreeBlock* header = (FreeBlock*)((char*)block - HEADER);
  if (header->size >= size) return block;
  void* moved = scene_alloc(size);
  if (moved == 0) return 0;
  /* Through a volatile pointer, so that the compiler calls no library copy. */
  volatile char* to = (volatile char*)moved;
  const char* from = (const char*)block;
  for (size_t i = 0; i < header->size; ++i) to[i] = from[i];
  scene_free(block);
  return moved;
}

/* ---- Drawing helpers ---- */

#define PLAN_WIDTH 240.0f
#define PLAN_HEIGHT 320.0f

static VGfloat scale_x, scale_y;

/* The matrix of this mode: the plan scaled to the surface, then moved. */
static void place(VGMatrixMode mode, VGfloat x, VGfloat y, VGfloat scale) {
  vgSeti(VG_MATRIX_MODE, mode);
  vgLoadIdentity();
  vgScale(scale_x, scale_y);
  vgTranslate(x, y);
  vgScale(scale, scale);
}

static VGPath new_path(void) {
  return vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
}

static VGPaint colour_paint(VGfloat r, VGfloat g, VGfloat b) {
  VGPaint paint = vgCreatePaint();
  const VGfloat rgba[4] = {r, g, b, 1.0f};
  vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_COLOR);
  vgSetParameterfv(paint, VG_PAINT_COLOR, 4, rgba);
  return paint;
}

/* Draws and lets go of a path. */
static void draw(VGPath path, VGPaint fill, VGPaint stroke) {
  VGbitfield modes = 0;
  if (fill != VG_INVALID_HANDLE) {
    vgSetPaint(fill, VG_FILL_PATH);
    modes |= VG_FILL_PATH;
  }
  if (stroke != VG_INVALID_HANDLE) {
    vgSetPaint(stroke, VG_STROKE_PATH);
    modes |= VG_STROKE_PATH;
  }
  vgDrawPath(path, modes);
  vgDestroyPath(path);
}

static void set_stroke(VGfloat width, VGCapStyle cap, VGJoinStyle join) {
  vgSetf(VG_STROKE_LINE_WIDTH, width);
  vgSeti(VG_STROKE_CAP_STYLE, cap);
  vgSeti(VG_STROKE_JOIN_STYLE, join);
}

/* ---- The scene's parts ---- */

static void draw_frame(void) {
  const VGfloat blue[4] = {0.08f, 0.10f, 0.22f, 1.0f};
  vgSetfv(VG_CLEAR_COLOR, 4, blue);
  vgClear(0, 0, 4096, 4096);
  place(VG_MATRIX_PATH_USER_TO_SURFACE, 0, 0, 1);
  VGPath frame = new_path();
  vguRoundRect(frame, 4, 4, 232, 312, 16, 16);
  VGPaint white = colour_paint(1, 1, 1);
  set_stroke(2, VG_CAP_BUTT, VG_JOIN_MITER);
  draw(frame, VG_INVALID_HANDLE, white);
  vgDestroyPaint(white);
}

static void draw_band(void) {
  place(VG_MATRIX_PATH_USER_TO_SURFACE, 0, 0, 1);
  VGPaint gradient = vgCreatePaint();
  const VGfloat line[4] = {12, 0, 228, 0};
  const VGfloat stops[10] = {0.0f, 1.0f, 0.55f, 0.0f, 1.0f, 1.0f, 0.45f, 0.10f, 0.75f, 1.0f};
  vgSetParameteri(gradient, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
  vgSetParameterfv(gradient, VG_PAINT_LINEAR_GRADIENT, 4, line);
  vgSetParameterfv(gradient, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
  VGPath band = new_path();
  vguRoundRect(band, 12, 250, 216, 58, 20, 20);
  draw(band, gradient, VG_INVALID_HANDLE);
  vgDestroyPaint(gradient);
}

/* Letters of five by seven cells, the top row first, the leftmost cell in
 * the highest of five bits. */
static const char TEXT[] = "OPENVG";
static const unsigned char LETTERS[6][7] = {
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, /* O */
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, /* P */
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, /* E */
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}, /* N */
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, /* V */
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0E}, /* G */
};

/* A letter as a path of one rectangle per run of cells, in cell units with
 * the baseline at y 0. */
static VGPath letter_path(const unsigned char rows[7]) {
  VGPath path = new_path();
  for (int row = 0; row < 7; ++row) {
    VGfloat y = (VGfloat)(6 - row);
    for (int column = 0; column < 5;) {
      if (!(rows[row] & (0x10 >> column))) {
        ++column;
        continue;
      }
      int start = column;
      while (column < 5 && (rows[row] & (0x10 >> column))) ++column;
      static const VGubyte segments[5] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS,
                                          VG_CLOSE_PATH};
      const VGfloat x0 = (VGfloat)start, x1 = (VGfloat)column;
      const VGfloat coords[8] = {x0, y, x1, y, x1, y + 1, x0, y + 1};
      vgAppendPathData(path, 5, segments, coords);
    }
  }
  return path;
}

/* "OPENVG" from glyphs of one font, four plan units a cell. */
static void draw_text(void) {
  VGFont font = vgCreateFont(6);
  const VGfloat origin[2] = {0, 0}, escapement[2] = {6, 0};
  VGuint indices[6];
  for (int i = 0; i < 6; ++i) {
    VGPath path = letter_path(LETTERS[i]);
    vgSetGlyphToPath(font, (VGuint)TEXT[i], path, VG_FALSE, origin, escapement);
    vgDestroyPath(path); /* the glyph keeps it */
    indices[i] = (VGuint)TEXT[i];
  }
  place(VG_MATRIX_GLYPH_USER_TO_SURFACE, 48, 265, 4);
  vgSetfv(VG_GLYPH_ORIGIN, 2, origin);
  VGPaint white = colour_paint(1, 1, 1);
  vgSetPaint(white, VG_FILL_PATH);
  vgDrawGlyphs(font, 6, indices, 0, 0, VG_FILL_PATH, VG_FALSE);
  vgDestroyPaint(white);
  vgDestroyFont(font);
}

static void draw_star(void) {
  place(VG_MATRIX_PATH_USER_TO_SURFACE, 70, 180, 1);
  /* Five points of radius 50 and five of radius 20, from the top. */
  static const VGfloat points[20] = {0,   50,  11.8f,  16.2f, 47.6f,  15.5f, 19.0f,  -6.2f, 29.4f,  -40.5f,
                                     0,   -20, -29.4f, -40.5f, -19.0f, -6.2f, -47.6f, 15.5f, -11.8f, 16.2f};
  VGPath star = new_path();
  vguPolygon(star, points, 10, VG_TRUE);
  VGPaint yellow = colour_paint(1.0f, 0.85f, 0.10f), red = colour_paint(0.85f, 0.10f, 0.10f);
  set_stroke(5, VG_CAP_BUTT, VG_JOIN_ROUND);
  draw(star, yellow, red);
  vgDestroyPaint(yellow);
  vgDestroyPaint(red);
}

/* A disc tiled with a 16-unit pattern of four squares, two light, two dark. */
static void draw_pattern(void) {
  enum { SIDE = 16 };
  VGuint* cells = (VGuint*)scene_alloc(SIDE * SIDE * 4);
  if (cells == 0) return;
  for (int y = 0; y < SIDE; ++y) {
    for (int x = 0; x < SIDE; ++x) cells[y * SIDE + x] = ((x < 8) == (y < 8)) ? 0xF0F0E0FFu : 0x208040FFu;
  }
  VGImage tile = vgCreateImage(VG_sRGBA_8888, SIDE, SIDE, VG_IMAGE_QUALITY_NONANTIALIASED);
  vgImageSubData(tile, cells, SIDE * 4, VG_sRGBA_8888, 0, 0, SIDE, SIDE);
  scene_free(cells);
  VGPaint pattern = vgCreatePaint();
  vgSetParameteri(pattern, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
  vgSetParameteri(pattern, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REPEAT);
  vgPaintPattern(pattern, tile);
  place(VG_MATRIX_PATH_USER_TO_SURFACE, 0, 0, 1);
  vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
  vgLoadIdentity();
  VGPath disc = new_path();
  vguEllipse(disc, 176, 180, 88, 88);
  draw(disc, pattern, VG_INVALID_HANDLE);
  vgPaintPattern(pattern, VG_INVALID_HANDLE);
  vgDestroyPaint(pattern);
  vgDestroyImage(tile);
}

/* A 64 x 64 image: red grows to the right, green upwards, blue stays. */
static void draw_image(void) {
  enum { SIDE = 64 };
  VGuint* pixels = (VGuint*)scene_alloc(SIDE * SIDE * 4);
  if (pixels == 0) return;
  for (int y = 0; y < SIDE; ++y) {
    for (int x = 0; x < SIDE; ++x) {
      VGuint r = (VGuint)(x * 4), g = (VGuint)(y * 4);
      pixels[y * SIDE + x] = r << 24 | g << 16 | 0x90u << 8 | 0xFFu;  /* row 0 is the bottom one */
    }
  }
  VGImage image = vgCreateImage(VG_sRGBA_8888, SIDE, SIDE, VG_IMAGE_QUALITY_NONANTIALIASED);
  vgImageSubData(image, pixels, SIDE * 4, VG_sRGBA_8888, 0, 0, SIDE, SIDE);
  scene_free(pixels);
  vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_NONANTIALIASED);
  place(VG_MATRIX_IMAGE_USER_TO_SURFACE, 20, 20, 1);
  vgDrawImage(image);
  vgDestroyImage(image);
}

static void draw_wave(void) {
  place(VG_MATRIX_PATH_USER_TO_SURFACE, 0, 0, 1);
  static const VGubyte segments[2] = {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS};
  static const VGfloat coords[8] = {112, 52, 142, 112, 192, -8, 222, 52};
  VGPath wave = new_path();
  vgAppendPathData(wave, 2, segments, coords);
  VGPaint cyan = colour_paint(0.10f, 0.85f, 0.90f);
  set_stroke(6, VG_CAP_ROUND, VG_JOIN_ROUND);
  draw(wave, VG_INVALID_HANDLE, cyan);
  vgDestroyPaint(cyan);
}

/* ---- EGL ---- */

static int fail(const char* what) {
  log_printf(0, "scene: %s failed: EGL error 0x%04x", what, (unsigned)eglGetError());
  return 0;
}

static int run(const LcdConfig* lcd) {
  if (!eglBindAPI(EGL_OPENVG_API)) return fail("eglBindAPI");
  EGLDisplay dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, 0, 0)) return fail("eglInitialize");
  const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENVG_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                           EGL_RED_SIZE,        8,              EGL_NONE};
  EGLConfig config = 0;
  EGLint found = 0;
  if (!eglChooseConfig(dpy, wanted, &config, 1, &found) || found != 1) return fail("eglChooseConfig");
  const EGLint size[] = {EGL_WIDTH, lcd->width, EGL_HEIGHT, lcd->height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(dpy, config, size);
  if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
  EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, 0);
  if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
  if (!eglMakeCurrent(dpy, surface, surface, context)) return fail("eglMakeCurrent");

  scale_x = lcd->width / PLAN_WIDTH;
  scale_y = lcd->height / PLAN_HEIGHT;
  draw_frame();
  draw_band();
  draw_text();
  draw_star();
  draw_pattern();
  draw_image();
  draw_wave();
  vgFinish();
  VGErrorCode error = vgGetError();
  if (error != VG_NO_ERROR) log_printf(0, "scene: OpenVG error 0x%04x", (unsigned)error);

  BitMap screen = {BMT_16BPP_RGB565, lcd->width, lcd->height, (BYTE*)(uintptr_t)lcd->frontBuffer,
                   (WORD)(lcd->width * 2), 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  if (!eglCopyBuffers(dpy, surface, &screen)) return fail("eglCopyBuffers");

  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, context);
  eglDestroySurface(dpy, surface);
  eglTerminate(dpy);
  return 1;
}

void ndk_main(void) {
  LcdConfig* lcd = LcdGetLcdConfigPtr(0);
  if (lcd->frontBuffer == 0 || lcd->depth != 16 || lcd->width == 0 || lcd->height == 0) {
    log_printf(0, "scene: no 16-bit LCD to draw on");
    return;
  }
  graphicsInit_t init = {0, scene_alloc, scene_realloc, scene_free, 0, 0};
  GraphicsInit(&init);
  log_printf(0, "scene: drawing on the %ux%u LCD", (unsigned)lcd->width, (unsigned)lcd->height);
  if (run(lcd)) log_printf(0, "scene: done");
}
