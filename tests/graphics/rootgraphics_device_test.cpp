// The simulated root graphics device: its display processor's work on the
// application's memory, its refusals of memory it may not touch, and its
// queue.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "graphics_test_util.h"
#include "platform/sim/rootgraphics.h"
#include "platform/usyslib.h"
#include "common/firmware/graphics/raster.h"
#include "root/root_graphics.h"

namespace ndk {
namespace {

using harness::ChildResult;

size_t page_size() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// Two pages: the first read-write, the second as given.
uint8_t* two_pages(int second) {
  void* p = ::mmap(nullptr, 2 * page_size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  EXPECT_NE(p, MAP_FAILED);
  EXPECT_EQ(::mprotect(static_cast<uint8_t*>(p) + page_size(), page_size(), second), 0);
  return static_cast<uint8_t*>(p);
}

}  // namespace

TEST(RootGraphicsDevice, CopiesConvertsAndStretchesTheApplicationsPixels) {
  ChildResult r = test::run_traced([](u2r_thunk_table*) {
    WORD src[4 * 4];
    for (int i = 0; i < 16; ++i) src[i] = static_cast<WORD>(0x100 + i);
    WORD dst[4 * 6] = {};
    EXPECT_EQ(RasterCopyC16_mdp2(src, 4, 1, dst, 6, 2, 3, 4, IMG_NOROT), TRUE);
    EXPECT_EQ(dst[2], 0x101);
    EXPECT_EQ(dst[3 * 6 + 4], 0x10F);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[3 * 6 + 5], 0);
    // Within one buffer, as if through a temporary buffer.
    EXPECT_EQ(RasterCopyC16_mdp2(src, 4, 0, src + 1, 4, 0, 4, 3, IMG_NOROT), TRUE);
    EXPECT_EQ(src[1], 0x100);
    EXPECT_EQ(src[12], 0x10B);
    // A rotation is not done.
    EXPECT_EQ(RasterCopyC16_mdp2(src, 4, 0, dst, 6, 0, 2, 2, IMG_ROT90), FALSE);

    DWORD argb[2] = {0xFF123456u, 0x80FFFFFFu};
    WORD rgb[2] = {};
    EXPECT_EQ(RasterCopyARGB8888ToRGB565_mdp2(argb, 2, 0, reinterpret_cast<DWORD*>(rgb), 2, 0, 2, 1,
                                              FALSE, 0, IMG_NOROT),
              TRUE);
    EXPECT_EQ(rgb[0], 0x11AA);
    EXPECT_EQ(rgb[1], 0xFFFF);

    WORD two[2] = {0x0000, 0xFFFF};
    WORD four[4] = {};
    EXPECT_EQ(RasterStretchBltC16_mdp2(reinterpret_cast<BYTE*>(two), 2, 0, 2, 1,
                                       reinterpret_cast<BYTE*>(four), 4, 0, 4, 1),
              TRUE);
    EXPECT_EQ(std::vector<WORD>(four, four + 4), (std::vector<WORD>{0, 0, 0xFFFF, 0xFFFF}));
    // Beyond the display processor's factor of 4.
    WORD nine[9];
    EXPECT_EQ(RasterStretchBltC16_mdp2(reinterpret_cast<BYTE*>(two), 2, 0, 2, 1,
                                       reinterpret_cast<BYTE*>(nine), 9, 0, 9, 1),
              FALSE);
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
}

// Memory the device may not read or write gives a refusal and changes
// nothing; the system side does not fault.
TEST(RootGraphicsDevice, RectanglesOutsideReadableOrWritableMemoryAreRefused) {
  ChildResult r = test::run_traced([](u2r_thunk_table*) {
    uint8_t* no_access = two_pages(PROT_NONE);
    uint8_t* read_only = two_pages(PROT_READ);
    auto* edge = reinterpret_cast<WORD*>(no_access + page_size() - 16);  // 8 pixels, then no access
    WORD dst[64] = {};
    EXPECT_EQ(RasterCopyC16_mdp2(edge, 8, 0, dst, 8, 0, 8, 1, IMG_NOROT), TRUE);
    EXPECT_EQ(RasterCopyC16_mdp2(edge, 8, 0, dst, 8, 0, 8, 2, IMG_NOROT), FALSE);
    auto* ro = reinterpret_cast<WORD*>(read_only + page_size() - 8);  // 4 writable pixels
    WORD src[16];
    for (WORD& p : src) p = 0x7777;
    EXPECT_EQ(RasterCopyC16_mdp2(src, 8, 0, ro, 8, 0, 4, 2, IMG_NOROT), FALSE);
    EXPECT_EQ(ro[0], 0);  // nothing written before the refusal
    EXPECT_EQ(RasterCopyC16_mdp2(src, 8, 0, ro, 8, 0, 4, 1, IMG_NOROT), TRUE);
    EXPECT_EQ(ro[3], 0x7777);
    EXPECT_EQ(RasterCopyC16_mdp2(nullptr, 8, 0, dst, 8, 0, 4, 1, IMG_NOROT), FALSE);
    EXPECT_EQ(RasterCopyC16_async(edge, 8, 0, dst, 8, 0, 8, 2, nullptr), 0);
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
}

// A queued job checks its memory again when it runs: the application may have
// given it up since. The job is then skipped, and its semaphore posted all the
// same.
TEST(RootGraphicsDevice, AQueuedJobWhoseMemoryWentAwayIsSkippedAndStillPostsItsSemaphore) {
  ChildResult r = test::run_traced([](u2r_thunk_table* t) {
    sem_t sem = 0;
    ASSERT_EQ(t->sem_init(&sem, 0, 0), 0);
    uint8_t* pages = two_pages(PROT_READ | PROT_WRITE);
    auto* src = reinterpret_cast<WORD*>(pages);
    for (int i = 0; i < 64; ++i) src[i] = 0x1111;
    WORD dst[64] = {};
    sim::hold_rootgraphics_queue(true);
    EXPECT_EQ(t->RasterCopyC16_async(src, 8, 0, dst, 8, 0, 8, 8, &sem), 1);
    EXPECT_EQ(t->RasterCopyC16_async(dst, 8, 0, dst + 8, 8, 0, 8, 1, &sem), 1);
    EXPECT_EQ(sim::rootgraphics_pending(), 2u);
    ASSERT_EQ(::munmap(pages, 2 * page_size()), 0);
    sim::hold_rootgraphics_queue(false);
    EXPECT_EQ(t->sem_wait(&sem), 0);
    EXPECT_EQ(t->sem_wait(&sem), 0);
    t->RasterFinish();
    EXPECT_EQ(sim::rootgraphics_pending(), 0u);
    for (WORD p : dst) EXPECT_EQ(p, 0);  // the first job did nothing
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
}

// The LCD update and control functions are never sent; a call of one stops
// the process, so that no test passes over it.
TEST(RootGraphicsDevice, AFunctionThatIsNeverSentStopsTheProcess) {
  for (uint32_t function : {9u, 12u, 13u, 14u}) {
    SCOPED_TRACE(function);
    ChildResult r = test::run_traced([function](u2r_thunk_table*) {
      int32_t handle = getGraphicsHandle();
      LcdUpdateConfig update{};
      if (function == 14) {
        usys::usys_call_fcn_3(function, handle, 0, 0, 0);
      } else {
        usys::usys_call_fcn_11(function, handle, 1, &update, sizeof update);
      }
      harness::note("returned");
    });
    EXPECT_NE(r.end, ChildResult::End::ProcessExit);
    EXPECT_TRUE(r.notes.empty());
  }
}

}  // namespace ndk
