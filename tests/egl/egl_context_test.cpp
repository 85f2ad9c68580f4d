// EGL contexts and current state through the table: creation and queries,
// the rules of eglMakeCurrent, deferred deletion as a table with the
// allocator's balance, two threads with their own current contexts, destroys
// on one thread racing the releases on others, and handles used after they
// were destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/egl_surface.h"
#include "egl_test_util.h"
#include "root/table_threads.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::config;
using test::heap_a;
using test::run_graphics;

// Handles are cast straight to the records, which lets a test read fields the table has no call
// for, such as boundToContext and markForDelete. The cast checks nothing, so the record must still
// exist: a marked record may be read this way, a freed one may not.
EGLSurfaceDescriptor* surface(EGLSurface s) { return static_cast<EGLSurfaceDescriptor*>(s); }
EGLRenderingContext* context(EGLContext c) { return static_cast<EGLRenderingContext*>(c); }

// Graphics on the counting heap, the display initialised; what is live then.
struct Egl {
  u2r_thunk_table* t;
  EGLDisplay dpy;
  // Has to stay below dpy. Members are initialised in the order they are declared, and
  // start_counted must have started graphics on the counting heap before heap_a.live is read. What
  // start-up allocates is thus part of the baseline, and a test that gives back all it made ends
  // on the same number.
  int baseline;

  explicit Egl(u2r_thunk_table* table) : t(table), dpy(test::start_counted(table)), baseline(heap_a.live) {}
  // A 32-bit pbuffer: the front layer's under the bitmap API.
  EGLSurface pbuffer(uintptr_t id = 3) {
    const EGLint list[] = {EGL_WIDTH, 8, EGL_HEIGHT, 8, EGL_NONE};
    EGLSurface s = t->eglCreatePbufferSurface(dpy, config(id), list);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value. A failed creation is reported and EGL_NO_SURFACE still reaches the
    // caller.
    EXPECT_NE(s, EGL_NO_SURFACE);
    return s;
  }
  // The new context belongs to the API bound on the calling thread at that moment, so a test picks
  // the kind of context by calling eglBindAPI first. The default configuration is the same as
  // pbuffer's, which makes the two usable as a pair. Inside this struct the name hides the free
  // function context() above.
  EGLContext context(uintptr_t id = 3) {
    EGLContext c = t->eglCreateContext(dpy, config(id), EGL_NO_CONTEXT, nullptr);
    EXPECT_NE(c, EGL_NO_CONTEXT);
    return c;
  }
  // Current state belongs to the calling thread: the same Egl object used from two threads changes
  // two separate bindings.
  EGLBoolean make_current(EGLSurface draw, EGLSurface read, EGLContext c) {
    return t->eglMakeCurrent(dpy, draw, read, c);
  }
  EGLBoolean release() { return make_current(EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
};

TEST(EglContext, CreationChecksItsConfigurationAndShareContext) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    // No eglBindAPI comes before this, so the starting thread's bitmap API applies. That is why
    // the record has no vendorContext.
    EGLContext c = egl.context(3);
    EGLRenderingContext* rc = context(c);
    EXPECT_EQ(rc->api, static_cast<EGLenum>(EGL_BITMAP_API_NDK));
    EXPECT_EQ(rc->rendCxtInitialized, 1);
    EXPECT_EQ(rc->vendorContext, nullptr);
    EXPECT_EQ(rc->displayContext, &EglDpyContext[0]);
    EXPECT_EQ(rc->pipeline_id, GL_FIXED_PIPELINE);
    // The ids just outside 1 to 10, one on either side. Each logs one "invalid config" line, which
    // gives the count of 2 below.
    for (uintptr_t id : {0, 11}) {
      EXPECT_EQ(t->eglCreateContext(egl.dpy, config(id), EGL_NO_CONTEXT, nullptr), EGL_NO_CONTEXT);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_CONFIG);
    }
    // The address of a stack variable stands for a handle that eglCreateContext did not return. It
    // must be refused by lookup, since there is no record behind it to read.
    int local = 0;
    EXPECT_EQ(t->eglCreateContext(egl.dpy, config(3), &local, nullptr), EGL_NO_CONTEXT);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
    // A share context and an attribute list are both accepted here and both ignored, with one line
    // each.
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext sharer = t->eglCreateContext(egl.dpy, config(1), c, attributes);
    ASSERT_NE(sharer, EGL_NO_CONTEXT);
    // A list holding just EGL_NONE asks for nothing, so it logs no line. The attrib_list count
    // therefore stays at 1 although two calls passed a list.
    const EGLint empty[] = {EGL_NONE};
    EGLContext quiet = t->eglCreateContext(egl.dpy, config(5), EGL_NO_CONTEXT, empty);
    ASSERT_NE(quiet, EGL_NO_CONTEXT);
    // A back-end configuration: the back end wants OpenVG, and a share
    // context of its own.
    EXPECT_EQ(t->eglCreateContext(egl.dpy, config(2), EGL_NO_CONTEXT, nullptr), EGL_NO_CONTEXT);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_MATCH);
    EXPECT_EQ(t->eglCreateContext(egl.dpy, config(2), c, nullptr), EGL_NO_CONTEXT);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_MATCH);
    for (EGLContext x : {c, sharer, quiet}) EXPECT_EQ(t->eglDestroyContext(egl.dpy, x), EGL_TRUE);
    // Three contexts were made and three destroyed, so a difference here would come from one of
    // the refused creations leaving something allocated.
    EXPECT_EQ(heap_a.live, egl.baseline);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "eglCreateContext: Ignoring share_context"), 1);
  EXPECT_EQ(test::count_lines(r, "eglCreateContext: Ignoring attrib_list"), 1);
  EXPECT_EQ(test::count_lines(r, "eglCreateContext : invalid config"), 2);
}

TEST(EglContext, QueriesAnswerTheConfigAndLeaveTheRestToTheBackEnd) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLContext c = egl.context(6);
    // Not a configuration id, so the check after the call shows whether the value was really
    // written.
    EGLint value = -1;
    EXPECT_EQ(t->eglQueryContext(egl.dpy, c, EGL_CONFIG_ID, &value), EGL_TRUE);
    EXPECT_EQ(value, 6);
    value = -1;
    // This attribute is not answered from the configuration. The refusal must also leave value
    // alone, which is why it is set back to -1 first.
    EXPECT_EQ(t->eglQueryContext(egl.dpy, c, EGL_CONTEXT_CLIENT_TYPE, &value), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(t->eglQueryContext(egl.dpy, EGL_NO_CONTEXT, EGL_CONFIG_ID, &value), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
  });
  test::expect_exit(r);
}

TEST(EglRegression, QueryContextWithANullValueIsABadParameter) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLContext c = egl.context();
    // Display, context and attribute are valid, so the null pointer is the one thing left to cause
    // the error.
    EXPECT_EQ(t->eglQueryContext(egl.dpy, c, EGL_CONFIG_ID, nullptr), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_PARAMETER);
  });
  test::expect_exit(r);
}

TEST(EglMakeCurrent, TheApiDecidesWhetherDrawAndReadMayDiffer) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLSurface s = egl.pbuffer(), u = egl.pbuffer();
    EGLContext bitmap = egl.context();
    // The three contexts differ by the API bound when each is made: the bitmap API the thread
    // starts with, then OpenVG, then OpenGL ES. The API bound last is still current in the calls
    // below, yet the context passed in decides the outcome.
    ASSERT_EQ(t->eglBindAPI(EGL_OPENVG_API), EGL_TRUE);
    EGLContext vg = egl.context(3);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    EGLContext gles = egl.context(6);
    for (EGLContext c : {bitmap, vg}) {
      // Draw and read differ, which only the OpenGL ES context accepts. The two refusals here give
      // the two "Egl bad match" lines counted at the end.
      EXPECT_EQ(egl.make_current(s, u, c), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_MATCH);
    }
    EXPECT_EQ(egl.make_current(s, u, gles), EGL_TRUE);
    EXPECT_EQ(surface(s)->boundToContext, 1);
    EXPECT_EQ(surface(u)->boundToContext, 1);
    EXPECT_EQ(t->eglGetCurrentSurface(EGL_DRAW), s);
    EXPECT_EQ(t->eglGetCurrentSurface(EGL_READ), u);
    // EGL_WIDTH names neither the draw nor the read surface. The answer is EGL_NO_SURFACE and no
    // error is recorded.
    EXPECT_EQ(t->eglGetCurrentSurface(EGL_WIDTH), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetError(), EGL_SUCCESS);
    EXPECT_EQ(t->eglGetCurrentDisplay(), egl.dpy);
    // Starts at a value other than the expected 0, so that the call has to write it.
    DisplayId_t id = 7;
    EXPECT_EQ(eglGetCurrentDisplayIdNdk(&id), EGL_TRUE);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(egl.release(), EGL_TRUE);  // OpenGL ES: the back end answers the release
    EXPECT_EQ(surface(s)->boundToContext, 0);
    // A display is current only along with a context, so the release takes it away too.
    EXPECT_EQ(t->eglGetCurrentDisplay(), EGL_NO_DISPLAY);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "Egl bad match"), 2);
}

TEST(EglMakeCurrent, RefusesSurfacesAndContextsThatDoNotFit) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLSurface s = egl.pbuffer(), u = egl.pbuffer();
    EGLContext a = egl.context(), b = egl.context();
    // The state the refusals below must leave untouched: a is current, with s as both draw and
    // read.
    ASSERT_EQ(egl.make_current(s, s, a), EGL_TRUE);
    // No surfaces with a context, and surfaces without one, change nothing.
    EXPECT_EQ(egl.make_current(EGL_NO_SURFACE, EGL_NO_SURFACE, a), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_MATCH);
    EXPECT_EQ(egl.make_current(s, s, EGL_NO_CONTEXT), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_MATCH);
    // Read after both refusals. Had either call unbound the old pair before checking its
    // arguments, a would no longer be current or s no longer bound.
    EXPECT_EQ(t->eglGetCurrentContext(), a);
    EXPECT_EQ(context(a)->draw, s);
    EXPECT_EQ(surface(s)->boundToContext, 1);
    // A surface bound to the current context is bound to "another" one.
    EXPECT_EQ(egl.make_current(s, s, b), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
    // With u free, the switch succeeds and must also undo the old binding. Context a loses its
    // current flag and its draw surface, and s becomes free for another context.
    EXPECT_EQ(egl.make_current(u, u, b), EGL_TRUE);
    EXPECT_EQ(context(a)->current, 0);
    EXPECT_EQ(context(a)->draw, EGL_NO_SURFACE);
    EXPECT_EQ(surface(s)->boundToContext, 0);
    EXPECT_EQ(t->eglGetCurrentContext(), b);
    // One unknown address used in both roles: as a surface it gives EGL_BAD_SURFACE, and as a
    // context beside valid surfaces EGL_BAD_CONTEXT.
    int local = 0;
    EXPECT_EQ(egl.make_current(&local, &local, b), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_SURFACE);
    EXPECT_EQ(egl.make_current(u, u, &local), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
    EXPECT_EQ(egl.release(), EGL_TRUE);  // the bitmap API: the back end is not asked
    EXPECT_EQ(t->eglGetCurrentContext(), EGL_NO_CONTEXT);
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "draw buffer is already bound to some other context"), 1);
  EXPECT_EQ(test::count_lines(r, "Switching to EGL_NO_SURFACE with valid context"), 1);
  EXPECT_EQ(test::count_lines(r, "Switching to EGL_NO_CONTEXT with valid buffers"), 1);
}

TEST(EglMakeCurrent, ANewReadSurfaceIsBoundBesideTheDrawSurface) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    ASSERT_EQ(t->eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
    EGLSurface s = egl.pbuffer(), u = egl.pbuffer();
    EGLContext c = egl.context(6);
    // The context stays the same while the read surface goes from s to u and back. The binding has
    // to follow it: u is bound by the second call and freed by the third, and s stays bound as
    // draw.
    ASSERT_EQ(egl.make_current(s, s, c), EGL_TRUE);
    ASSERT_EQ(egl.make_current(s, u, c), EGL_TRUE);
    EXPECT_EQ(surface(s)->boundToContext, 1);
    EXPECT_EQ(surface(u)->boundToContext, 1);
    ASSERT_EQ(egl.make_current(s, s, c), EGL_TRUE);
    EXPECT_EQ(surface(u)->boundToContext, 0);
    // The read surface is not the context's draw, and bound: refused until a
    // release, as a surface of another context would be.
    EXPECT_EQ(egl.make_current(s, u, c), EGL_TRUE);
    EXPECT_EQ(egl.make_current(u, u, c), EGL_FALSE);
    EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
  });
  test::expect_exit(r);
}

// Whatever is destroyed while current goes at the next eglMakeCurrent on its
// thread, and everything made is given back at the end.
TEST(EglMakeCurrent, DeferredDeletionFreesWhatWasDestroyedWhileCurrent) {
  // Each case runs in a child of its own, so heap counts and log lines do not carry over from one
  // case to the next.
  for (const test::DeferredCase& k : test::deferred_cases()) {
    SCOPED_TRACE(k.name());
    ChildResult r = run_graphics([k](u2r_thunk_table* t) {
      Egl egl(t);
      EGLSurface s = egl.pbuffer();
      EGLContext c = egl.context();
      ASSERT_EQ(egl.make_current(s, s, c), EGL_TRUE);
      bool context_gone = k.context_gone, surface_gone = k.surface_gone;
      // Destroying a current context or surface succeeds at once, but only marks the record. The
      // memory has to stay, because this thread's current state still points to it.
      if (context_gone) {
        EXPECT_EQ(t->eglDestroyContext(egl.dpy, c), EGL_TRUE);
      }
      if (surface_gone) {
        EXPECT_EQ(t->eglDestroySurface(egl.dpy, s), EGL_TRUE);
      }
      // Marked, still there, and refused.
      EXPECT_EQ(context(c)->markForDelete, context_gone ? 1 : 0);
      EXPECT_EQ(surface(s)->markForDelete, surface_gone ? TRUE : FALSE);
      if (context_gone || surface_gone) {
        EXPECT_EQ(egl.make_current(s, s, c), EGL_FALSE);
        // The context is judged before the surface: with both destroyed the answer is
        // EGL_BAD_CONTEXT, and EGL_BAD_SURFACE appears only when the context is still good.
        EXPECT_EQ(t->eglGetError(), context_gone ? EGL_BAD_CONTEXT : EGL_BAD_SURFACE);
      }
      EGLSurface s2 = EGL_NO_SURFACE;
      EGLContext c2 = EGL_NO_CONTEXT;
      // Two ways to let go of the old pair. Either must free what was marked and unbind what was
      // not.
      if (!k.another_pair) {
        EXPECT_EQ(egl.release(), EGL_TRUE);
        EXPECT_EQ(t->eglGetCurrentContext(), EGL_NO_CONTEXT);
      } else {
        s2 = egl.pbuffer();
        c2 = egl.context();
        EXPECT_EQ(egl.make_current(s2, s2, c2), EGL_TRUE);
        EXPECT_EQ(t->eglGetCurrentContext(), c2);
        EXPECT_EQ(surface(s2)->boundToContext, 1);
      }
      // The record may be read only in this branch. If the context was destroyed earlier, the
      // eglMakeCurrent above has freed it and c is a dangling handle.
      if (!context_gone) {
        EXPECT_EQ(context(c)->current, 0);
        EXPECT_EQ(context(c)->draw, EGL_NO_SURFACE);
        EXPECT_EQ(t->eglDestroyContext(egl.dpy, c), EGL_TRUE);
      }
      if (!surface_gone) {
        EXPECT_EQ(surface(s)->boundToContext, 0);
        EXPECT_EQ(t->eglDestroySurface(egl.dpy, s), EGL_TRUE);
      }
      // The second pair is still current here. Without the release first, the two destroys would
      // only mark it, and the heap would not be back at the baseline.
      if (k.another_pair) {
        EXPECT_EQ(egl.release(), EGL_TRUE);
        EXPECT_EQ(t->eglDestroySurface(egl.dpy, s2), EGL_TRUE);
        EXPECT_EQ(t->eglDestroyContext(egl.dpy, c2), EGL_TRUE);
      }
      EXPECT_EQ(heap_a.live, egl.baseline);
    });
    test::expect_exit(r);
    // Only the deferred path logs these lines. With context_gone false, c is destroyed after it
    // was let go and the count is 0, even though the context was freed.
    EXPECT_EQ(test::count_lines(r, "Deleting context"), k.context_gone ? 1 : 0);
    EXPECT_EQ(test::count_lines(r, "deleting draw surface"), k.surface_gone ? 1 : 0);
  }
}

TEST(EglRegression, FreeingOneRecordAsDrawAndReadClearsBoth) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLSurface s = egl.pbuffer(), u = egl.pbuffer();
    EGLContext c = egl.context();
    ASSERT_EQ(egl.make_current(s, s, c), EGL_TRUE);
    // The same record is both draw and read, so freeing it has to clear both pointers. If only
    // draw were cleared, read would go on naming freed memory.
    ASSERT_EQ(t->eglDestroySurface(egl.dpy, s), EGL_TRUE);
    // Fails after the deferred deletion, which frees s.
    EXPECT_EQ(egl.make_current(u, u, EGL_NO_CONTEXT), EGL_FALSE);
    EXPECT_EQ(t->eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);
    EXPECT_EQ(t->eglGetCurrentSurface(EGL_READ), EGL_NO_SURFACE);
    // The context was not destroyed and must still be usable after its surface was freed under it.
    EXPECT_EQ(egl.make_current(u, u, c), EGL_TRUE);
    EXPECT_EQ(egl.release(), EGL_TRUE);
    EXPECT_EQ(surface(u)->boundToContext, 0);
  });
  test::expect_exit(r);
  // One line for draw and none for read: the record was freed in one role and not a second time in
  // the other.
  EXPECT_EQ(test::count_lines(r, "deleting draw surface"), 1);
  EXPECT_EQ(test::count_lines(r, "deleting read surface"), 0);
}

// Every call but eglMakeCurrent's deferred deletion refuses a marked record,
// and a freed handle is unknown, never read.
TEST(EglRegression, MarkedAndFreedRecordsAnswerBadSurfaceOrBadContext) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLSurface s = egl.pbuffer();
    EGLContext c = egl.context();
    ASSERT_EQ(egl.make_current(s, s, c), EGL_TRUE);
    ASSERT_EQ(t->eglDestroySurface(egl.dpy, s), EGL_TRUE);
    ASSERT_EQ(t->eglDestroyContext(egl.dpy, c), EGL_TRUE);
    EGLint value = 0;
    // The same calls must give the same answers in both rounds. In round 0 the records exist and
    // are marked. In round 1 the handles point at freed memory, so the calls have to recognise
    // them without looking inside.
    for (int round = 0; round < 2; ++round) {  // marked, then freed
      EXPECT_EQ(t->eglDestroySurface(egl.dpy, s), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_SURFACE);
      EXPECT_EQ(t->eglDestroyContext(egl.dpy, c), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
      EXPECT_EQ(t->eglQueryContext(egl.dpy, c, EGL_CONFIG_ID, &value), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
      // Here c is the share context. It is ignored when valid, but a marked or freed one is still
      // refused.
      EXPECT_EQ(t->eglCreateContext(egl.dpy, config(3), c, nullptr), EGL_NO_CONTEXT);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
      EXPECT_EQ(egl.make_current(s, s, c), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
      // Lets the marked pair go, which frees both records and turns the next round into the freed
      // case.
      if (round == 0) {
        EXPECT_EQ(egl.release(), EGL_TRUE);
      }
    }
    EXPECT_EQ(heap_a.live, egl.baseline);
  });
  test::expect_exit(r);
}

TEST(EglRegression, AContextCurrentOnAnotherThreadIsRefused) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLSurface s = egl.pbuffer(), u = egl.pbuffer();
    EGLContext c = egl.context();
    ASSERT_EQ(egl.make_current(s, s, c), EGL_TRUE);
    test::Threads threads(t);
    threads.start([&] {
      // A new thread has no API bound, so it binds the bitmap API that c was made under before it
      // uses the context.
      ASSERT_EQ(t->eglBindAPI(EGL_BITMAP_API_NDK), EGL_TRUE);
      EXPECT_EQ(t->eglMakeCurrent(egl.dpy, u, u, c), EGL_FALSE);
      EXPECT_EQ(t->eglGetError(), EGL_BAD_ACCESS);
    });
    // The records are read below on this thread, so the other one must have finished first.
    threads.wait();
    // The refused call must change neither side: u stays unbound, and c keeps the surface it has
    // on the first thread.
    EXPECT_EQ(surface(u)->boundToContext, 0);
    EXPECT_EQ(context(c)->draw, s);
    ASSERT_EQ(egl.release(), EGL_TRUE);
    threads.start([&] {
      ASSERT_EQ(t->eglBindAPI(EGL_BITMAP_API_NDK), EGL_TRUE);
      EXPECT_EQ(t->eglMakeCurrent(egl.dpy, u, u, c), EGL_TRUE);  // released: free to move
      EXPECT_EQ(t->eglMakeCurrent(egl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
    });
    threads.wait();
  });
  test::expect_exit(r);
  EXPECT_EQ(test::count_lines(r, "eglMakeCurrent : context is current on another thread"), 1);
}

TEST(EglMakeCurrent, EachThreadHasItsOwnCurrentContext) {
  ChildResult r = run_graphics([](u2r_thunk_table* t) {
    Egl egl(t);
    EGLSurface s = egl.pbuffer(), u = egl.pbuffer();
    EGLContext a = egl.context(), b = egl.context();
    ASSERT_EQ(egl.make_current(s, s, a), EGL_TRUE);
    // Orders the two threads. The worker sets 1 once b is current there, and this thread sets 2
    // once it has destroyed b, so the worker checks the mark only after the destroy has happened.
    std::atomic<int> step{0};
    test::Threads threads(t);
    threads.start([&] {
      ASSERT_EQ(t->eglBindAPI(EGL_BITMAP_API_NDK), EGL_TRUE);
      EXPECT_EQ(t->eglGetCurrentContext(), EGL_NO_CONTEXT);
      EXPECT_EQ(t->eglMakeCurrent(egl.dpy, u, u, b), EGL_TRUE);
      step = 1;
      test::await_value(step, 2);
      EXPECT_EQ(t->eglGetCurrentContext(), b);
      EXPECT_EQ(t->eglGetCurrentSurface(EGL_DRAW), u);
      // Destroyed on the other thread while current here: freed here.
      EXPECT_EQ(context(b)->markForDelete, 1);
      EXPECT_EQ(t->eglMakeCurrent(egl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
    });
    test::await_value(step, 1);
    EXPECT_EQ(t->eglGetCurrentContext(), a);
    EXPECT_EQ(t->eglGetCurrentSurface(EGL_DRAW), s);
    // Since b is current on the worker, this only marks it. The record must last until the worker
    // lets go.
    EXPECT_EQ(t->eglDestroyContext(egl.dpy, b), EGL_TRUE);
    step = 2;
    threads.wait();
    EXPECT_EQ(egl.release(), EGL_TRUE);
    for (EGLSurface x : {s, u}) EXPECT_EQ(t->eglDestroySurface(egl.dpy, x), EGL_TRUE);
    EXPECT_EQ(t->eglDestroyContext(egl.dpy, a), EGL_TRUE);
    EXPECT_EQ(heap_a.live, egl.baseline);
  });
  test::expect_exit(r);
}

// Owners make a pair current and let it go while another thread destroys
// that pair and makes the next one. An owner lets go in turn by a release, by
// another pair, by another surface for the same context (refused when the
// context went first), or by the same pair again (refused when either went
// first); a release ends each round. Whichever comes first, each record is freed once and
// not touched afterwards (the sanitizer build reports a use after free), and
// nothing is left behind. The destroyer waits a varying while, so that its
// destroys land all over the owner's call; the rounds are counted, not timed.
void destroys_race_releases(EGLenum api) {
  // Only describes the run. The body executes in harness::boot at the end, which is why log_level
  // can still be set after this.
  harness::Boot b = test::graphics_boot([api](u2r_thunk_table* t) {
    constexpr int OWNERS = 2;
    constexpr int ROUNDS = 400;
    const uintptr_t config_id = api == EGL_OPENVG_API ? 4 : 3;  // the back end's, or the front layer's
    Egl egl(t);
    // The handles are plain fields guarded by the counters. The destroyer writes s and c and then
    // sets ready; the owner sets made_current once the pair may be destroyed, and done once it no
    // longer reads the handles. The counters hold the round number, so nothing needs resetting
    // between rounds.
    struct Owner {
      EGLSurface s = EGL_NO_SURFACE;
      EGLContext c = EGL_NO_CONTEXT;
      std::atomic<int> ready{0}, made_current{0}, done{0};
    };
    Owner owners[OWNERS];
    // Called only on the destroyer's thread, which binds api first, so the contexts belong to that
    // API.
    auto make_pair = [&](Owner& o) {
      o.s = egl.pbuffer(config_id);
      o.c = egl.context(config_id);
    };
    test::Threads threads(t);
    for (Owner& o : owners) {
      threads.start([&] {
        EXPECT_EQ(t->eglBindAPI(api), EGL_TRUE);
        // The owner's own pair, which the destroyer does not touch. It is there to switch to and
        // is destroyed after the last round.
        EGLSurface s2 = egl.pbuffer(config_id);
        EGLContext c2 = egl.context(config_id);
        for (int n = 1; n <= ROUNDS; ++n) {
          test::await_value(o.ready, n);
          // Must succeed, because the destroyer leaves the pair alone until made_current reaches
          // n. The race begins with the store after this call.
          EXPECT_EQ(egl.make_current(o.s, o.s, o.c), EGL_TRUE);
          o.made_current = n;
          // The round number picks how the owner lets go. Round 5 gives 5 % 4 = 1, another pair;
          // round 6 another surface, round 7 the same pair, and round 8 goes straight to the
          // release.
          if (n % 4 == 1) {
            EXPECT_EQ(egl.make_current(s2, s2, c2), EGL_TRUE);
          } else if (n % 4 == 2 && egl.make_current(s2, s2, o.c) != EGL_TRUE) {
            // s2 is valid and was unbound by the previous release, so a destroyed context is the
            // only acceptable cause.
            EXPECT_EQ(t->eglGetError(), EGL_BAD_CONTEXT);
          } else if (n % 4 == 3 && egl.make_current(o.s, o.s, o.c) != EGL_TRUE) {
            // Kept in a variable because reading the error clears it, and it is compared twice.
            EGLint error = t->eglGetError();
            EXPECT_TRUE(error == EGL_BAD_CONTEXT || error == EGL_BAD_SURFACE) << std::hex << error;
          }
          EXPECT_EQ(egl.release(), EGL_TRUE);
          o.done = n;
        }
        EXPECT_EQ(t->eglDestroySurface(egl.dpy, s2), EGL_TRUE);
        EXPECT_EQ(t->eglDestroyContext(egl.dpy, c2), EGL_TRUE);
      });
    }
    threads.start([&] {
      EXPECT_EQ(t->eglBindAPI(api), EGL_TRUE);
      // The first pairs are made before the loop, since later ones are made at the end of the
      // round before.
      for (Owner& o : owners) {
        make_pair(o);
        o.ready = 1;
      }
      uint32_t seed = 1;
      for (int n = 1; n <= ROUNDS; ++n) {
        for (Owner& o : owners) {
          test::await_value(o.made_current, n);
          // A fixed seed gives the same sequence of delays in each run, and unsigned overflow
          // simply wraps. The first step yields 1103527590; shifted right by 16 that is 16838, and
          // modulo 1024 it makes 454 turns of the loop.
          seed = seed * 1103515245 + 12345;
          // Volatile, so that the compiler cannot drop the loop whose only purpose is to take
          // time.
          [[maybe_unused]] volatile uint32_t sink = 0;
          for (uint32_t k = (seed >> 16) % 1024; k != 0; --k) sink = k;
          // Switches every four rounds, so each way of letting go meets both orders: round 1 has 1
          // / 4 % 2 = 0, context first, and round 5 has 5 / 4 % 2 = 1, surface first.
          bool context_first = n / 4 % 2 == 0;
          if (context_first) {
            EXPECT_EQ(t->eglDestroyContext(egl.dpy, o.c), EGL_TRUE);
          }
          EXPECT_EQ(t->eglDestroySurface(egl.dpy, o.s), EGL_TRUE);
          if (!context_first) {
            EXPECT_EQ(t->eglDestroyContext(egl.dpy, o.c), EGL_TRUE);
          }
        }
        for (Owner& o : owners) {
          // The owner may still be reading o.s and o.c, so they must not be replaced before it
          // reports the round done.
          test::await_value(o.done, n);
          // No pair follows the last round. One made here would have no one to destroy it and
          // would spoil the balance.
          if (n == ROUNDS) continue;
          make_pair(o);
          o.ready = n + 1;
        }
      }
    });
    threads.wait();
    EXPECT_EQ(heap_a.live, egl.baseline);
  });
  b.log_level = 0;  // no lines to journal, so that rounds go fast
  test::expect_exit(harness::boot(b));
}

TEST(EglRegression, DestroysRacingReleasesOnOtherThreadsFreeEachRecordOnce) {
  destroys_race_releases(EGL_BITMAP_API_NDK);
}

// The same race with OpenVG contexts and configuration 4, so that the back end's descriptors are
// destroyed under the owners too.
TEST(EglRegression, BackEndDestroysRacingReleasesOnOtherThreadsFreeEachDescriptorOnce) {
  destroys_race_releases(EGL_OPENVG_API);
}

}  // namespace
}  // namespace ndk
