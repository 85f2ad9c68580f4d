// The OpenVG back end through the table: drawing into a pbuffer and copying
// it into the application's bitmap, deferred deletion with the allocator's
// balance, shared engine contexts on one and two threads, client-buffer
// pbuffers over an image, and the back end's surfaces, queries and copies.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/egl_ovg.h"
#include "common/firmware/graphics/egl_surface.h"
#include "common/firmware/graphics/vge/vge_surface.h"
#include "egl_test_util.h"
#include "egl_surface_util.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::config;
using test::heap_a;
using test::run_graphics;

using test::BLUE;
using test::record;
using test::RED;
using test::vendor;
using test::vendor_context;
using test::Vg;

// An application draws a filled path with OpenVG into a pbuffer and copies
// the picture into its own 32-bit bitmap.
TEST(EglOvg, DrawingReachesTheApplicationsBitmap) {
  // Goes the whole way an application would: initialise, choose a configuration, create a surface
  // and a context, draw, copy. The bitmap is larger than the surface, so the picture's edges are
  // checked along with its colours.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    t->GraphicsInit(nullptr);
    EGLDisplay dpy = t->eglGetDisplay(EGL_DEFAULT_DISPLAY);
    ASSERT_EQ(t->eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    // Attribute and value pairs up to EGL_NONE. The array passed to eglChooseConfig has room for
    // one configuration, so n is 1 when at least one matches.
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENVG_BIT, EGL_RED_SIZE, 8, EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig chosen = nullptr;
    EGLint n = 0;
    ASSERT_EQ(t->eglChooseConfig(dpy, wanted, &chosen, 1, &n), EGL_TRUE);
    ASSERT_EQ(n, 1);
    const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 8, EGL_NONE};
    EGLSurface s = t->eglCreatePbufferSurface(dpy, chosen, size);
    EGLContext c = t->eglCreateContext(dpy, chosen, EGL_NO_CONTEXT, nullptr);
    ASSERT_EQ(t->eglMakeCurrent(dpy, s, s, c), EGL_TRUE);
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
    const VGfloat blue[] = {0, 0, 1, 1};
    t->vgSetfv(VG_CLEAR_COLOR, 4, blue);
    t->vgClear(0, 0, 16, 8);
    VGPath square = t->vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    // Columns 4 to 11 and rows 2 to 5 from the bottom. On a surface 8 rows high the same rows are
    // 2 to 5 from the top, so the test below needs no flipping.
    t->vguRect(square, 4, 2, 8, 4);  // OpenVG's y counts from the bottom row
    VGPaint paint = t->vgCreatePaint();
    // RGBA, hence opaque red, which arrives in the ARGB bitmap as RED.
    t->vgSetColor(paint, 0xFF0000FF);
    t->vgSetPaint(paint, VG_FILL_PATH);
    t->vgDrawPath(square, VG_FILL_PATH);
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
    std::vector<uint32_t> pixels(20 * 10, 0x12345678);
    BitMap bitmap{BMT_32BPP_ARGB8888, 20, 10, reinterpret_cast<BYTE*>(pixels.data()), 20 * 4, 0, {}};
    ASSERT_EQ(t->eglCopyBuffers(dpy, s, &bitmap), EGL_TRUE);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        // Outside the 16 x 8 surface the bitmap must keep its fill; inside, the rectangle is red
        // and the rest blue.
        uint32_t want = x >= 16 || y >= 8 ? 0x12345678 : (x >= 4 && x < 12 && y >= 2 && y < 6) ? RED : BLUE;
        ASSERT_EQ(pixels[y * 20 + x], want) << x << "," << y;
      }
    }
  });
  test::expect_exit(r);
}

// Destroyed while current, the back end's objects go at the next call on the
// thread, and the engine is left with no pair that names them.
TEST(EglOvg, DeferredDeletionGivesEverythingBack) {
  // The cases combine which of the two objects is destroyed while current with how the pair is
  // left: by a plain release or by making another pair current. Each runs in its own process, so
  // one case's leftovers cannot hide in the next one's balance.
  for (const test::DeferredCase& k : test::deferred_cases()) {
    SCOPED_TRACE(k.name());
    ChildResult r = run_graphics([k](u2r_thunk_table* t) {
      Vg vg(t);
      EGLSurface s = vg.pbuffer();
      EGLContext c = vg.context();
      ASSERT_EQ(vg.current(s, c), EGL_TRUE);
      bool context_gone = k.context_gone, surface_gone = k.surface_gone;
      if (context_gone) {
        EXPECT_EQ(t->eglDestroyContext(vg.dpy, c), EGL_TRUE);
        // The descriptor may still be read because the context is current, so the destruction has
        // only marked it.
        EXPECT_EQ(vendor_context(c)->markForDelete, 1);
      }
      if (surface_gone) {
        EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
        EXPECT_EQ(vendor(s)->markForDelete, 1);
      }
      vg.clear(RED);  // still drawing: nothing is freed yet
      EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
      EGLSurface s2 = EGL_NO_SURFACE;
      EGLContext c2 = EGL_NO_CONTEXT;
      // Both branches are the call that frees what was marked. In the second, the new pair must
      // work right after the old one went away, and it is then taken down completely.
      if (!k.another_pair) {
        EXPECT_EQ(vg.release(), EGL_TRUE);
        EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
      } else {
        s2 = vg.pbuffer();
        c2 = vg.context();
        EXPECT_EQ(vg.current(s2, c2), EGL_TRUE);
        vg.clear(BLUE);
        EXPECT_EQ(vg.pixel(0, 0), BLUE);
        EXPECT_EQ(vg.release(), EGL_TRUE);
        EXPECT_EQ(t->eglDestroySurface(vg.dpy, s2), EGL_TRUE);
        EXPECT_EQ(t->eglDestroyContext(vg.dpy, c2), EGL_TRUE);
      }
      // Objects that were not destroyed while current are destroyed here, so that each case ends
      // with nothing left and the same balance applies.
      if (!context_gone) {
        EXPECT_EQ(t->eglDestroyContext(vg.dpy, c), EGL_TRUE);
      }
      if (!surface_gone) {
        EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
      }
      EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
      EXPECT_EQ(heap_a.live, vg.baseline);
    });
    test::expect_exit(r);
  }
}

// A release under another API keeps the pair current for the back end and the
// engine; destroying what it holds then leaves the engine without it.
TEST(EglRegression, FreeingTheEnginePairOfTheThreadLeavesTheEngineNoPair) {
  // The test passes through three states: a pair that survives a release under OpenGL ES, its
  // replacement after both objects were destroyed, and a refused change that leaves the engine
  // with nothing current.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    // EGL releases the current context of the bound API, so binding another one first makes the
    // release pass the OpenVG pair by.
    ASSERT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    vg.clear(RED);
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);  // still current for the engine
    EXPECT_EQ(vg.pixel(0, 0), RED);
    // A new pair under OpenGL ES: the back end's step that frees what was
    // destroyed runs, and the engine lets go of it.
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    EGLSurface s2 = vg.pbuffer();
    // eglCreateContext makes a context for the bound API. That is why OpenVG is bound for the
    // creation and OpenGL ES again afterwards.
    EGLContext c2 = vg.context();
    ASSERT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    // Both are still current for the back end, so these calls leave the objects in place until the
    // next change of the pair.
    ASSERT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    ASSERT_EQ(t->eglDestroyContext(vg.dpy, c), EGL_TRUE);
    EXPECT_EQ(vg.current(s2, c2), EGL_TRUE);
    vg.clear(BLUE);
    EXPECT_EQ(vg.pixel(0, 0), BLUE);
    // Refused after the release of the previous pair: the engine has none.
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    // Without its engine surface s2 cannot be made current, and the change fails after the old
    // pair has been let go. The pointer is put back below, or destroying s2 would not give the
    // engine surface back and the balance would be off.
    VGSurface kept = vendor(s2)->vgSurface;
    vendor(s2)->vgSurface = nullptr;
    EXPECT_EQ(vg.current(s2, c2), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_SURFACE);
    // The failure does not bring the earlier pair back.
    EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
    vendor(s2)->vgSurface = kept;
    ASSERT_EQ(vg.release(), EGL_TRUE);  // the front layer's records let go
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, s2), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, c2), EGL_TRUE);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Invalid EGL Surface"), 1);
}

// Two context descriptors hold one engine context. Destroying the owner first must leave it usable
// through the sharer, and destroying the sharer must then free it, which the heap balance
// confirms.
TEST(EglRegression, SharedEngineContextsLiveUntilTheirLastUser) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext owner = vg.context();
    EGLContext sharer = vg.context(owner);
    // Sharing copies the engine context's handle instead of making a second one, and the flag
    // marks the descriptor that came later.
    EXPECT_EQ(vendor_context(sharer)->vgContext, vendor_context(owner)->vgContext);
    EXPECT_EQ(vendor_context(sharer)->shared, 1);
    ASSERT_EQ(vg.current(s, owner), EGL_TRUE);
    VGImage image = t->vgCreateImage(VG_sARGB_8888, 2, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    ASSERT_NE(image, VG_INVALID_HANDLE);
    // Released so that the owner is destroyed for good at the next call and not just marked.
    ASSERT_EQ(vg.release(), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, owner), EGL_TRUE);
    // The sharer still has the engine context, with the owner's image.
    ASSERT_EQ(vg.current(s, sharer), EGL_TRUE);
    // The image was made through the owner. That it can still be cleared shows that the engine
    // context and its objects outlived the descriptor.
    t->vgClearImage(image, 0, 0, 2, 2);
    EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
    vg.clear(BLUE);
    EXPECT_EQ(vg.pixel(1, 1), BLUE);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, sharer), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
}

// The main thread holds the owner while a second thread tries the sharer, which is current nowhere
// itself but has the same engine context. An unrelated context works there meanwhile, and the
// sharer does too once the owner is released.
TEST(EglRegression, AnEngineContextIsCurrentOnOneThreadAtATime) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer(), s2 = vg.pbuffer();
    EGLContext owner = vg.context();
    EGLContext sharer = vg.context(owner);
    EGLContext own = vg.context();
    ASSERT_EQ(vg.current(s, owner), EGL_TRUE);
    test::Threads threads(t);
    threads.start([&] {
      // The bound API belongs to the thread in EGL, so each new thread has to bind OpenVG itself.
      // An ASSERT that fails in here leaves the lambda, not the test.
      ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
      EXPECT_EQ(t->eglMakeCurrent(vg.dpy, s2, s2, sharer), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
      EXPECT_EQ(t->eglMakeCurrent(vg.dpy, s2, s2, own), EGL_TRUE);  // an engine context of its own
      VGfloat green[] = {0, 1, 0, 1};
      t->vgSetfv(VG_CLEAR_COLOR, 4, green);
      t->vgClear(0, 0, 8, 4);
      EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
      // s2 has to be let go, as another thread makes it current next.
      EXPECT_EQ(t->eglMakeCurrent(vg.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
    });
    // The main thread must hold the owner until the first thread is done; an earlier release would
    // let the sharer in.
    threads.wait();
    ASSERT_EQ(vg.release(), EGL_TRUE);
    threads.start([&] {
      ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
      EXPECT_EQ(t->eglMakeCurrent(vg.dpy, s2, s2, sharer), EGL_TRUE);  // released: free to move
      EXPECT_EQ(t->eglMakeCurrent(vg.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
    });
    threads.wait();
  });
  test::expect_exit(r);
}

// A release under another API leaves the surface current for the back end on
// its thread; a second thread drawing into it at once would race the first,
// and its release would let the surface be freed under the first thread's
// engine pair.
TEST(EglRegression, ASurfaceCurrentForTheBackEndOnAnotherThreadIsRefused) {
  // The contender brings c2, a context that is current nowhere, so that the surface alone can be
  // the reason for the refusal.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext c = vg.context(), c2 = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    test::Threads threads(t);
    threads.start([&] {
      ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
      EXPECT_EQ(t->eglMakeCurrent(vg.dpy, s, s, c2), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
      // The refused thread must not be left with an engine pair.
      EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
    });
    threads.wait();
    // The thread that holds it may move it to another context.
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    // The surface is still current for the back end here, but on this very thread, so the change
    // is allowed.
    ASSERT_EQ(vg.current(s, c2), EGL_TRUE);
    vg.clear(RED);
    EXPECT_EQ(vg.pixel(0, 0), RED);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, c), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, c2), EGL_TRUE);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Resource is in use"), 1);
}

// A sharing descriptor destroyed while current leaves its engine context to
// the owner; the thread's engine pair goes with the descriptor all the same,
// or the thread would go on drawing with an engine context that another
// thread may take, into a surface that no descriptor holds.
TEST(EglRegression, ADestroyedSharingContextTakesTheEnginePairWithIt) {
  // The sharer is destroyed while current and thus only marked. Unlike a release under OpenGL ES
  // with nothing marked, which keeps the pair, this one finds a marked context and has to drop the
  // pair along with it.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext owner = vg.context();
    EGLContext sharer = vg.context(owner);
    ASSERT_EQ(vg.current(s, sharer), EGL_TRUE);
    ASSERT_EQ(t->eglDestroyContext(vg.dpy, sharer), EGL_TRUE);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    ASSERT_EQ(vg.release(), EGL_TRUE);  // frees the sharer's descriptor
    vg.clear(RED);
    // The clear above must have had no context to draw with.
    EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
    // The surface was not destroyed, but it must not count as current any longer, or the
    // destruction below would only mark it and the balance would not come out.
    EXPECT_EQ(vendor(s)->current, 0);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, owner), EGL_TRUE);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
}

// The image's pixels reach the surface when it is made current and go back
// at the release; the engine refuses the image meanwhile.
TEST(EglOvg, AClientBufferPbufferLendsItsImageWhileCurrent) {
  // The image is followed through two loans: one that shows the pixels going in and coming back,
  // and one during which the image's own context, on another thread, tries to use it and then
  // destroys it.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    VGImage image = t->vgCreateImage(VG_sARGB_8888, 4, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    const VGfloat blue[] = {0, 0, 1, 1};
    t->vgSetfv(VG_CLEAR_COLOR, 4, blue);
    t->vgClearImage(image, 0, 0, 4, 2);
    // An image handle is an integer, passed in EGL's pointer-sized client buffer type.
    auto buffer = reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(image));
    EGLSurface lent = t->eglCreatePbufferFromClientBuffer(vg.dpy, EGL_OPENVG_IMAGE, buffer, config(4), nullptr);
    ASSERT_NE(lent, EGL_NO_SURFACE);
    EXPECT_EQ(vendor(lent)->width, 4);
    EXPECT_EQ(vendor(lent)->height, 2);
    EXPECT_EQ(vendor(lent)->rBuffer, EGL_SINGLE_BUFFER);
    // A separate context draws into the lent surface, which leaves c, the image's context, free
    // for the second thread later.
    EGLContext other = vg.context();
    ASSERT_EQ(vg.current(lent, other), EGL_TRUE);
    EXPECT_EQ(vg.pixel(3, 1), BLUE);  // copied in
    // Covers the left half, columns 0 and 1 of both rows, so that the copy back can be told from
    // the blue pixels copied in.
    vg.clear(RED, 0, 0, 2, 2);
    EXPECT_TRUE(vendor(lent)->isClientBufferLocked);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    EXPECT_FALSE(vendor(lent)->isClientBufferLocked);
    // The image handle belongs to c, so c has to be current before the image can be read.
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    uint32_t row[4] = {};
    // One row of four pixels, with a stride of 16 bytes. Columns 0 and 1 carry the clear made
    // through the surface, column 3 the image's old colour.
    t->vgGetImageSubData(image, row, 16, VG_sARGB_8888, 0, 0, 4, 1);
    EXPECT_EQ(row[0], RED);  // copied back
    EXPECT_EQ(row[3], BLUE);
    // Lent again, the image is refused to its own context, which another
    // thread has current, and can still be destroyed there.
    ASSERT_EQ(vg.release(), EGL_TRUE);
    ASSERT_EQ(vg.current(lent, other), EGL_TRUE);
    test::Threads threads(t);
    threads.start([&] {
      ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
      ASSERT_EQ(t->eglMakeCurrent(vg.dpy, s, s, c), EGL_TRUE);
      t->vgClearImage(image, 0, 0, 4, 2);
      // The lock refuses drawing into the image, while the destruction below is accepted and takes
      // effect when the loan ends.
      EXPECT_EQ(t->vgGetError(), VG_IMAGE_IN_USE_ERROR);
      t->vgDestroyImage(image);
      EXPECT_EQ(t->vgGetError(), VG_NO_ERROR);
      EXPECT_EQ(t->eglMakeCurrent(vg.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
    });
    threads.wait();
    ASSERT_EQ(vg.release(), EGL_TRUE);  // the destroyed image goes now
    // The lent surface is destroyed after the release, when it no longer holds the image.
    ASSERT_EQ(t->eglDestroySurface(vg.dpy, lent), EGL_TRUE);
    for (EGLContext x : {c, other}) EXPECT_EQ(t->eglDestroyContext(vg.dpy, x), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
}

// An image can be lent when nothing else shares its pixels and the calling thread's context knows
// its handle. One image is tried with a child, then alone with an unwanted attribute, then
// successfully, and at last with no context current.
TEST(EglOvg, AClientBufferMustBeAFreeImageOfTheCurrentContext) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    VGImage image = t->vgCreateImage(VG_sARGB_8888_PRE, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
    // A child shows part of its parent's pixels, so neither the child nor the parent can be lent
    // while both exist.
    VGImage child = t->vgChildImage(image, 0, 0, 2, 2);
    auto as_buffer = [](VGImage i) { return reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(i)); };
    struct Case {
      EGLenum type;
      VGImage image;
      EGLint error;
    };
    // The child and its parent are refused as in use, 0x3097 as a buffer type, and 999 as a handle
    // that names no image.
    for (const Case& k : {Case{EGL_OPENVG_IMAGE, child, EGL_BAD_ACCESS}, Case{EGL_OPENVG_IMAGE, image, EGL_BAD_ACCESS},
                          Case{0x3097, image, EGL_BAD_PARAMETER}, Case{EGL_OPENVG_IMAGE, 999, EGL_BAD_PARAMETER}}) {
      EXPECT_EQ(t->eglCreatePbufferFromClientBuffer(vg.dpy, k.type, as_buffer(k.image), config(4), nullptr),
                EGL_NO_SURFACE);
      EXPECT_EQ(t->eglGetError(), k.error);
    }
    // With the child gone the image shares its pixels with nobody and can be lent.
    t->vgDestroyImage(child);
    // The attribute is refused even though its value asks for no texture.
    const EGLint texture[] = {EGL_TEXTURE_FORMAT, EGL_NO_TEXTURE, EGL_NONE};
    EXPECT_EQ(t->eglCreatePbufferFromClientBuffer(vg.dpy, EGL_OPENVG_IMAGE, as_buffer(image), config(4), texture),
              EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
    EGLSurface lent = t->eglCreatePbufferFromClientBuffer(vg.dpy, EGL_OPENVG_IMAGE, as_buffer(image), config(4), nullptr);
    ASSERT_NE(lent, EGL_NO_SURFACE);
    // Taken from the image's format, which is premultiplied; no attribute asks for it.
    EXPECT_EQ(vendor(lent)->alphaFormat, EGL_VG_ALPHA_FORMAT_PRE);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    // Not current: the handle names no image of the calling thread.
    EXPECT_EQ(t->eglCreatePbufferFromClientBuffer(vg.dpy, EGL_OPENVG_IMAGE, as_buffer(image), config(4), nullptr),
              EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Client buffer is in use"), 2);
  EXPECT_EQ(test::count_lines(r, "Invalid buftype"), 1);
  // Once for the handle 999 and once for the good handle after the release.
  EXPECT_EQ(test::count_lines(r, "Invalid client buffer"), 2);
  EXPECT_EQ(test::count_lines(r, "The OpenVG back end does not support OpenGL ES"), 1);
}

// Each row is an attribute list and either the error it gives or the surface it makes. A side of
// 5000 is cut to 2048, a missing one counts as 0, and a negative one is an error rather than being
// clamped.
TEST(EglOvg, PbufferAttributesAreCheckedAndClamped) {
  struct Case {
    std::vector<EGLint> list;
    EGLint error;
    EGLint width, height, colorSpace;
  };
  const std::vector<Case> cases = {
      {{}, EGL_SUCCESS, 0, 0, EGL_VG_COLORSPACE_sRGB},
      {{EGL_WIDTH, 5000, EGL_HEIGHT, 3}, EGL_SUCCESS, 2048, 3, EGL_VG_COLORSPACE_sRGB},
      {{EGL_WIDTH, -1}, EGL_BAD_PARAMETER, 0, 0, 0},
      {{EGL_VG_COLORSPACE, EGL_VG_COLORSPACE_LINEAR, EGL_LARGEST_PBUFFER, 1}, EGL_SUCCESS, 0, 0,
       EGL_VG_COLORSPACE_LINEAR},
      {{EGL_VG_COLORSPACE, 0x3000}, EGL_BAD_PARAMETER, 0, 0, 0},
      {{EGL_VG_ALPHA_FORMAT, 0x3000}, EGL_BAD_PARAMETER, 0, 0, 0},
      {{EGL_MIPMAP_TEXTURE, 0}, EGL_BAD_PARAMETER, 0, 0, 0},
  };
  ChildResult r = run_graphics([&cases](u2r_thunk_table* t) {
    Vg vg(t);
    for (const Case& c : cases) {
      std::vector<EGLint> list = c.list;
      // The terminator is added here, so the empty list of the first row becomes a bare EGL_NONE
      // and list[0] exists for the message.
      list.push_back(EGL_NONE);
      EGLSurface s = t->eglCreatePbufferSurface(vg.dpy, config(2), list.data());
      ASSERT_EQ(t->eglGetError(), c.error) << list[0];
      if (c.error != EGL_SUCCESS) {
        EXPECT_EQ(s, EGL_NO_SURFACE);
        continue;
      }
      EGLint value = -1;
      VGSurfaceDescriptor* d = vendor(s);
      EXPECT_EQ(d->width, c.width);
      EXPECT_EQ(d->height, c.height);
      // A width of 0 stays 0 in the descriptor, but the engine surface behind it has at least one
      // column.
      EXPECT_EQ(d->vgSurface->width, std::max(c.width, 1));
      EXPECT_EQ(eglQuerySurfaceOvg(vg.dpy, d, EGL_VG_COLORSPACE, &value), EGL_TRUE);
      EXPECT_EQ(value, c.colorSpace);
      // The colour space picks between the linear and the sRGB format; both are premultiplied.
      EXPECT_EQ(d->vgSurface->realFormat, c.colorSpace == EGL_VG_COLORSPACE_LINEAR ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE);
      EXPECT_NE(d->vgSurface->alphaMaskPixels, nullptr);  // configuration 2 has an alpha mask
      EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    }
    // The refused lists count too: they must not leave a half-made surface behind.
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
}

// Pixmaps: premultiplied 32-bit pixels at the engine's own stride only.
TEST(EglRegression, APixmapTheEngineWouldDrawSkewedIsRefused) {
  // A configuration, an alpha format and a bitmap layout, with the error that creating the surface
  // gives.
  struct Case {
    uintptr_t config;
    bool premultiplied;
    WORD wide, stride;
    EGLint error;
  };
  // One row works and the others each change one thing: no premultiplied alpha, a configuration
  // that is not 32-bit, a stride of 36 where 8 pixels take 32, and a width one past the engine's
  // 2048.
  const std::vector<Case> cases = {
      {4, true, 8, 32, EGL_SUCCESS},          {4, false, 8, 32, EGL_BAD_PARAMETER},
      {2, true, 8, 16, EGL_BAD_PARAMETER},    {4, true, 8, 36, EGL_BAD_NATIVE_PIXMAP},
      {4, true, 2049, 2049 * 4, EGL_BAD_NATIVE_PIXMAP},
  };
  ChildResult r = run_graphics([&cases](u2r_thunk_table* t) {
    Vg vg(t);
    // Large enough for the widest row, 2049 pixels by 2, though that one is refused.
    std::vector<uint32_t> pixels(2049 * 2, 0x55555555);
    EGLContext c = vg.context();
    for (const Case& k : cases) {
      BitMap bitmap{BMT_32BPP_ARGB8888_PMA, k.wide, 2, reinterpret_cast<BYTE*>(pixels.data()), k.stride, 0, {}};
      const EGLint pre[] = {EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_PRE, EGL_NONE};
      EGLSurface s = t->eglCreatePixmapSurface(vg.dpy, config(k.config), &bitmap, k.premultiplied ? pre : nullptr);
      ASSERT_EQ(t->eglGetError(), k.error) << k.wide << " " << k.stride;
      if (k.error != EGL_SUCCESS) continue;
      ASSERT_EQ(vg.current(s, c), EGL_TRUE);
      vg.clear(RED);
      EXPECT_EQ(pixels[0], RED);  // the engine draws straight into the bitmap
      // Two rows of 8 make 16 pixels: index 15 is the last one drawn and index 16 must keep the
      // fill.
      EXPECT_EQ(pixels[8 * 2 - 1], RED);
      EXPECT_EQ(pixels[8 * 2], 0x55555555u);
      // Released in each round, so that the surface is freed before the next one wraps the same
      // pixels.
      ASSERT_EQ(vg.release(), EGL_TRUE);
      EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    }
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "The vector graphics engine does not support non-premultiplied surfaces."), 1);
  EXPECT_EQ(test::count_lines(r, "Failed to create Pixmap, only 32-bit pixmaps are supported"), 1);
}

// The copy reads the engine surface at its own stride and never past it, and
// checks the target's type before its stride.
TEST(EglRegression, CopiesStayInsideTheEngineSurfaceAndTheTarget) {
  // The first part copies a 4 x 2 surface into targets that are wider, narrower, of the wrong type
  // or too short in stride. The second puts a 3000-pixel window over an engine surface that ends
  // at 2048.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer(4, 2);
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    vg.clear(RED);
    struct Case {
      BitMapType type;
      WORD wide, stride;
      EGLint error;
    };
    // The unsupported type comes with a good stride and with a bad one, and both give
    // EGL_BAD_MATCH, so the type is checked first. Six pixels need 24 bytes in 32 bits and 12 in
    // 16 bits, which the last two strides fall short of.
    for (const Case& k : {Case{BMT_32BPP_XRGB8888, 6, 24, EGL_SUCCESS}, Case{BMT_32BPP_ARGB8888_PMA, 3, 12, EGL_SUCCESS},
                          Case{BMT_32BPP_RGBA8888, 6, 24, EGL_BAD_MATCH}, Case{BMT_32BPP_RGBA8888, 6, 4, EGL_BAD_MATCH},
                          Case{BMT_32BPP_ARGB8888, 6, 12, EGL_BAD_NATIVE_PIXMAP},
                          Case{BMT_16BPP_RGB565, 6, 6, EGL_BAD_NATIVE_PIXMAP}}) {
      // A fresh target for each row, large enough for 6 x 3 pixels of 32 bits.
      std::vector<uint32_t> target(6 * 3, 0x77777777);
      BitMap bitmap{k.type, k.wide, 3, reinterpret_cast<BYTE*>(target.data()), k.stride, 0, {}};
      EXPECT_EQ(eglCopyBuffersOvg(vg.dpy, s, &bitmap), k.error == EGL_SUCCESS ? EGL_TRUE : EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), k.error) << k.type << " " << k.stride;
      if (k.error != EGL_SUCCESS) {
        EXPECT_EQ(target[0], 0x77777777u);
        continue;
      }
      // Strides are in bytes, so 24 makes a row of 6 pixels. Of these 4 are copied, the surface's
      // width; the target 3 pixels wide gets 3. The third row exceeds the surface's height and
      // stays untouched.
      DWORD row = k.stride / 4, copied = std::min<DWORD>(k.wide, 4);
      for (DWORD y = 0; y < 3; ++y) {
        for (DWORD x = 0; x < row; ++x) {
          EXPECT_EQ(target[y * row + x], y < 2 && x < copied ? RED : 0x77777777u) << x << "," << y;
        }
      }
    }
    // A window wider than an engine surface is copied only as far as the
    // engine surface goes.
    NativeWindow window{};
    // NativeCreateWindow makes windows of the LCD's size, so a record this wide is built by hand
    // and put in the table. The handle has to agree with its place: counter 1, slot 3.
    window.initialized = 1;
    window.handle = 0x01000003;
    window.windowSize = {0, 0, 3000, 1};
    globalNativeWindows[0][3] = &window;
    auto handle = reinterpret_cast<NativeWindowType>(static_cast<uintptr_t>(window.handle));
    EGLSurface wide = t->eglCreateWindowSurface(vg.dpy, config(4), handle, nullptr);
    ASSERT_NE(wide, EGL_NO_SURFACE);
    // The descriptor keeps the window's width and the engine surface is cut to 2048. A copy that
    // went by the descriptor would read past the row.
    EXPECT_EQ(vendor(wide)->width, 3000);
    EXPECT_EQ(vendor(wide)->vgSurface->width, 2048);
    EXPECT_EQ(vendor(wide)->rBuffer, EGL_BACK_BUFFER);
    EGLContext c2 = vg.context();
    ASSERT_EQ(vg.release(), EGL_TRUE);
    ASSERT_EQ(vg.current(wide, c2), EGL_TRUE);
    vg.clear(BLUE);
    std::vector<uint32_t> target(3000, 0x77777777);
    BitMap bitmap{BMT_32BPP_ARGB8888, 3000, 1, reinterpret_cast<BYTE*>(target.data()), 3000 * 4, 0, {}};
    EXPECT_EQ(eglCopyBuffersOvg(vg.dpy, wide, &bitmap), EGL_TRUE);
    // The last column that the engine surface has, and the first one that it lacks.
    EXPECT_EQ(target[2047], BLUE);
    EXPECT_EQ(target[2048], 0x77777777u);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, wide), EGL_TRUE);
    // The record is a local variable, so the table must not point at it after this block. The
    // surface is destroyed first, while its window is still in its slot.
    globalNativeWindows[0][3] = nullptr;
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "eglCopyBuffersOvg doesn't support target NativePixmapType 2000"), 2);
}

// A 16-bit bitmap gets the pixels narrowed to RGB565 by the display
// processor, or in software when it refuses; the same pixels either way.
TEST(EglOvg, ASixteenBitBitmapGetsRgb565PixelsWithOrWithoutTheDisplayProcessor) {
  // The same drawing and the same expected pixels in two boots; the second has the display
  // processor refuse the copy.
  for (bool refused : {false, true}) {
    harness::Boot b = test::graphics_boot([](u2r_thunk_table* t) {
      Vg vg(t);
      EGLSurface s = vg.pbuffer(6, 2);
      EGLContext c = vg.context();
      ASSERT_EQ(vg.current(s, c), EGL_TRUE);
      vg.clear(0xFF00FF00);
      // Row 1 from the bottom is the top one of two, hence row 0 of the bitmap.
      vg.clear(0xFFFF8040, 0, 1, 3, 1);  // the top row's first three pixels
      std::vector<uint16_t> target(8 * 3, 0x7777);
      BitMap bitmap{BMT_16BPP_RGB565, 8, 3, reinterpret_cast<BYTE*>(target.data()), 16, 0, {}};
      ASSERT_EQ(eglCopyBuffersOvg(vg.dpy, s, &bitmap), EGL_TRUE);
      // Each channel keeps its upper bits: 0xFF >> 3 is 0x1F, 0x80 >> 2 is 0x20 and 0x40 >> 3 is
      // 0x08, together 0xFC08. Full green is 0x07E0.
      const uint16_t orange = (0x1F << 11) | (0x20 << 5) | 0x08, green = 0x3F << 5;
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
          // The bitmap is 8 x 3 and the surface 6 x 2, so the third row and the last two columns
          // keep their fill.
          uint16_t want = y == 2 || x >= 6 ? 0x7777 : (y == 0 && x < 3) ? orange : green;
          ASSERT_EQ(target[y * 8 + x], want) << x << "," << y;
        }
      }
    });
    // An answer of 0 counts as a refusal and sends the copy down the software path.
    if (refused) b.system.rootgraphics.answers[ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565] = 0;
    ChildResult r = harness::boot(b);
    test::expect_exit(r);
    // Expected in both boots: the display processor is asked once, and a refusal is not tried
    // again.
    EXPECT_EQ(r.calls(ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565).size(), 1u);
  }
}

// The back end is called directly, so the answer is its own check of the handle. Nothing was
// created in slot 1, and the failed call must leave nothing allocated.
TEST(EglRegression, AWindowHandleThatNamesNoWindowIsABadNativeWindow) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    auto stale = reinterpret_cast<NativeWindowType>(static_cast<uintptr_t>(0x05000001));
    EXPECT_EQ(eglCreateWindowSurfaceOvg(vg.dpy, const_cast<EGLConfigDescriptor*>(&eglConfigDescriptors[3]), stale,
                                        nullptr),
              EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_NATIVE_WINDOW);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
}

// Terminating the display while a pair is current has to end its use by the back end and the
// engine, yet the objects themselves remain, as their descriptors are read and destroyed
// afterwards.
TEST(EglRegression, TerminateReleasesTheCallingThreadsDescriptor) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    ASSERT_EQ(t->eglTerminate(vg.dpy), EGL_TRUE);
    EXPECT_EQ(t->vgGetError(), VG_NO_CONTEXT_ERROR);
    EXPECT_EQ(vendor_context(c)->current, 0);
    EXPECT_EQ(vendor(s)->current, 0);
    // EGL refuses calls on a display that is not initialised, so it is started again for the
    // clean-up.
    ASSERT_EQ(t->eglInitialize(vg.dpy, nullptr, nullptr), EGL_TRUE);
    ASSERT_EQ(vg.release(), EGL_TRUE);  // the front layer's records let go
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, c), EGL_TRUE);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
}

// Brings about a context that is current while its surface is gone, and checks that the render
// buffer query answers EGL_NONE instead of reading the freed surface.
TEST(EglRegression, RenderBufferOfACurrentContextWithoutASurfaceIsNone) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer(), other = vg.pbuffer();
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    EGLint value = 0;
    EXPECT_EQ(t->eglQueryContext(vg.dpy, c, EGL_RENDER_BUFFER, &value), EGL_TRUE);
    EXPECT_EQ(value, EGL_SINGLE_BUFFER);
    // Only marked, since s is current; the failing call below is what frees it.
    ASSERT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    // A call that fails after the back end freed the current surface.
    EXPECT_EQ(eglMakeCurrentOvgInt(vg.dpy, vendor(other), nullptr, vendor_context(c)), EGL_FALSE);
    // Cleared so that EGL_NONE is seen to come from the second query.
    value = 0;
    EXPECT_EQ(t->eglQueryContext(vg.dpy, c, EGL_RENDER_BUFFER, &value), EGL_TRUE);
    EXPECT_EQ(value, EGL_NONE);
    EXPECT_EQ(t->eglQueryContext(vg.dpy, c, EGL_CONTEXT_CLIENT_TYPE, &value), EGL_TRUE);
    EXPECT_EQ(value, EGL_OPENVG_API);
  });
  test::expect_exit(r);
}

// The values are asked of the back end's own query. The bitmap attributes depend on the lock: the
// pointer reads -1 until the surface is locked and gives the pixels' address afterwards.
TEST(EglOvg, SurfaceQueriesAndTheLockPair) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer(6, 3);
    VGSurfaceDescriptor* d = vendor(s);
    struct Case {
      EGLint attribute;
      EGLint value;
    };
    for (const Case& k : {Case{EGL_CONFIG_ID, 4}, Case{EGL_WIDTH, 6}, Case{EGL_HEIGHT, 3},
                          Case{EGL_LARGEST_PBUFFER, 0}, Case{EGL_TEXTURE_FORMAT, EGL_NO_TEXTURE},
                          Case{EGL_RENDER_BUFFER, EGL_SINGLE_BUFFER}, Case{EGL_VG_ALPHA_FORMAT, EGL_VG_ALPHA_FORMAT_NONPRE},
                          Case{EGL_HORIZONTAL_RESOLUTION, EGL_UNKNOWN}, Case{EGL_PIXEL_ASPECT_RATIO, -1},
                          Case{EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED}, Case{EGL_BITMAP_POINTER_KHR, -1},
                          Case{EGL_BITMAP_ORIGIN_KHR, EGL_UPPER_LEFT_KHR}, Case{EGL_BITMAP_PIXEL_ALPHA_OFFSET_KHR, 24}}) {
      // A start value that no row expects, so an attribute that is accepted but not answered is
      // noticed.
      EGLint value = 12345;
      EXPECT_EQ(eglQuerySurfaceOvg(vg.dpy, d, k.attribute, &value), EGL_TRUE) << k.attribute;
      EXPECT_EQ(value, k.value) << k.attribute;
    }
    EGLint value = 0;
    // EGL_NONE ends attribute lists and is no attribute itself.
    EXPECT_EQ(eglQuerySurfaceOvg(vg.dpy, d, EGL_NONE, &value), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ATTRIBUTE);
    ASSERT_NE(pfnEGLLockSurfaceKHR, nullptr);
    EXPECT_EQ(pfnEGLLockSurfaceKHR(vg.dpy, d, nullptr), EGL_TRUE);
    // The lock does not nest: a second one is refused, and a single unlock ends it.
    EXPECT_EQ(pfnEGLLockSurfaceKHR(vg.dpy, d, nullptr), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
    EXPECT_EQ(eglQuerySurfaceOvg(vg.dpy, d, EGL_BITMAP_PITCH_KHR, &value), EGL_TRUE);
    // Six pixels of 4 bytes.
    EXPECT_EQ(value, 24);
    EXPECT_EQ(eglQuerySurfaceOvg(vg.dpy, d, EGL_BITMAP_POINTER_KHR, &value), EGL_TRUE);
    // An EGLint has 32 bits, so where pointers are wider the query can carry just the low half of
    // the address; both sides are cut to that.
    EXPECT_EQ(static_cast<uint32_t>(value), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d->vgSurface->pixels)));
    EXPECT_EQ(pfnEGLUnlockSurfaceKHR(vg.dpy, d), EGL_TRUE);
    EXPECT_EQ(pfnEGLUnlockSurfaceKHR(vg.dpy, d), EGL_FALSE);
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    // A current surface belongs to the engine and cannot be locked, even though the earlier lock
    // was undone.
    EXPECT_EQ(pfnEGLLockSurfaceKHR(vg.dpy, d, nullptr), EGL_FALSE);  // current
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
  });
  test::expect_exit(r);
}

// A client image wider than an engine surface is held in a surface of 2048
// columns: the pitch of the locked bitmap is that surface's row, not the
// image's, or rows written at it run past the pixels.
TEST(EglRegression, ALockedSurfacesPitchIsTheEngineSurfacesRow) {
  // The client image is wider than the engine's limit of 2048, so the width of the image and the
  // row of the surface differ, which a smaller image would not show.
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Vg vg(t);
    EGLSurface s = vg.pbuffer();
    EGLContext c = vg.context();
    ASSERT_EQ(vg.current(s, c), EGL_TRUE);
    VGImage image = t->vgCreateImage(VG_sARGB_8888, 3000, 2, VG_IMAGE_QUALITY_NONANTIALIASED);
    ASSERT_NE(image, VG_INVALID_HANDLE);
    auto buffer = reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(image));
    EGLSurface lent = t->eglCreatePbufferFromClientBuffer(vg.dpy, EGL_OPENVG_IMAGE, buffer, config(4), nullptr);
    ASSERT_NE(lent, EGL_NO_SURFACE);
    ASSERT_EQ(eglLockSurfaceKHR(vg.dpy, lent, nullptr), EGL_TRUE);
    EGLint pitch = 0;
    EXPECT_EQ(t->eglQuerySurface(vg.dpy, lent, EGL_BITMAP_PITCH_KHR, &pitch), EGL_TRUE);
    // 8192 bytes, where the image's 3000 pixels would give 12000.
    EXPECT_EQ(pitch, 2048 * 4);
    EXPECT_EQ(pitch, vendor(lent)->vgSurface->dataStride);
    // The lock is undone and the surface destroyed before the image, so the image is on loan to
    // nobody when it goes.
    ASSERT_EQ(eglUnlockSurfaceKHR(vg.dpy, lent), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, lent), EGL_TRUE);
    t->vgDestroyImage(image);
    ASSERT_EQ(vg.release(), EGL_TRUE);
    EXPECT_EQ(t->eglDestroySurface(vg.dpy, s), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(vg.dpy, c), EGL_TRUE);
    EXPECT_EQ(heap_a.live, vg.baseline);
  });
  test::expect_exit(r);
}

}  // namespace
}  // namespace ndk
