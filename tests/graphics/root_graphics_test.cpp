// The root graphics device's requests through the table: the per-thread
// handle, the LCD queries, the queued requests and their checks, and the
// calls that send nothing.
#include <gtest/gtest.h>

#include <vector>

#include "graphics_test_util.h"
#include "root/table_threads.h"
#include "root/root_graphics.h"

namespace ndk {
namespace {

using harness::ChildResult;
using test::app_lines;
using test::app_lines_with_severity;
using test::bytes_as;
using test::graphics_calls;
using test::run_traced;
using test::sent_buffer;

}  // namespace

// An open is journalled when a thread first needs the device, and its result is the handle that
// thread's later requests must carry. Two threads making five requests between them therefore show
// exactly two opens.
TEST(RootGraphicsHandle, EachThreadOpensTheDeviceOnceAndKeepsItInItsSlot) {
  ChildResult r = run_traced([](u2r_thunk_table* t) {
    t->LcdGetLcdConfigPtr(0);
    // 0xEE is a marker the device does not answer here, so reading 0 afterwards proves that the
    // call wrote the id.
    DisplayId_t id = 0xEE;
    EXPECT_EQ(t->LcdGetDisplayId(PRIMARY_DISPLAY, &id), TRUE);
    EXPECT_EQ(id, 0);
    t->RasterFinish();
    test::Threads other(t);
    // The second thread starts after the first already has its handle, so a handle shared across
    // the process would show up as a single open.
    other.start([t] {
      DisplayId_t id = 0xEE;
      EXPECT_EQ(t->LcdGetDisplayId(PRIMARY_DISPLAY, &id), TRUE);
      t->LcdGetLcdConfigPtr(0);
    });
    other.wait();
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  std::vector<sim::JournalEntry> opens = graphics_calls(r, sim::FN_OPEN);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_NE(opens[0].task, opens[1].task);
  EXPECT_EQ(opens[0].words, (std::vector<uint32_t>{0, 0}));  // access and mode 0
  // A request is matched to the open made by the same task. This would catch a thread that
  // borrowed the other's handle, which the count of opens alone would not.
  for (const sim::JournalEntry& e : graphics_calls(r)) {
    if (e.function == sim::FN_OPEN) continue;
    const sim::JournalEntry& own = e.task == opens[0].task ? opens[0] : opens[1];
    EXPECT_EQ(e.handle, own.result) << e.name;
  }
  // Two opens, three requests from the first thread and two from the second. The exact total also
  // rules out a repeated open or an extra call.
  EXPECT_EQ(graphics_calls(r).size(), 2u + 5u);
  std::vector<sim::JournalEntry> finish = graphics_calls(r, ROOT_GRAPHICS_FN_FINISH);
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(finish[0].words, std::vector<uint32_t>{0});
}

// Each way of not getting a handle logs its own line once per request, sends
// nothing, and leaves the slot as it was, so that the next request tries again.
TEST(RootGraphicsHandle, AFailedSlotOpenOrStoreLogsItsLineAndTheNextRequestTriesAgain) {
  struct Case {
    sim::Fault fault;
    const char* line;
    size_t opens;   // opens journalled by the two requests
    size_t closes;  // the handle closed after a failed store
  };
  // Each fault hits the first request only. A failed slot read stops before opening, so only the
  // second request opens: 1. A failed open is journalled too, giving 2. A failed store comes after
  // a successful open, so there are 2 opens and the unstored handle is closed: 1.
  const Case cases[] = {
      {{std::string(sim::PLATFORM_LIBRARY), sim::PC_TLS_GET, 1, IDX_THREAD_ROOT_GRAPHICS,
        sim::FaultAction::Fail, -1},
       "USYSLIB_TlsGet() failed for graphics driver.", 1, 0},
      {{ROOT_GRAPHICS_DEVICE_NAME, sim::FN_OPEN, 1}, "Failed to open graphics driver", 2, 0},
      {{std::string(sim::PLATFORM_LIBRARY), sim::PC_TLS_SET, 1, IDX_THREAD_ROOT_GRAPHICS,
        sim::FaultAction::Fail, 7},
       "Failed set graphics handle in TLS", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    harness::Boot b = test::boot_with([](u2r_thunk_table* t) {
      DisplayId_t id = 0xEE;
      // The first request meets the fault and must leave the caller's id untouched; the second, on
      // the same thread, must succeed with no reset in between.
      EXPECT_EQ(t->LcdGetDisplayId(PRIMARY_DISPLAY, &id), FALSE);
      EXPECT_EQ(id, 0xEE);
      EXPECT_EQ(t->LcdGetDisplayId(PRIMARY_DISPLAY, &id), TRUE);
      EXPECT_EQ(id, 0);
    });
    b.faults = {c.fault};
    ChildResult r = harness::boot(b);
    ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
    // The whole log is compared, so the second request must add no line of its own.
    EXPECT_EQ(app_lines_with_severity(r), std::vector<std::string>{std::string("0: ") + c.line});
    EXPECT_EQ(graphics_calls(r, sim::FN_OPEN).size(), c.opens);
    EXPECT_EQ(graphics_calls(r, sim::FN_CLOSE).size(), c.closes);
    // Only the request that obtained a handle reaches the device.
    EXPECT_EQ(graphics_calls(r, ROOT_GRAPHICS_FN_LCD_GET_DISPLAY_ID).size(), 1u);
  }
}

// Successive calls return one shared record that each query rewrites. Values needed later must be
// copied out before the next call, since a failed query wipes them for everyone holding the
// pointer.
TEST(LcdQueries, TheConfigurationIsTheLcdsAndEveryCallerHoldsTheSameRecord) {
  sim::RootGraphicsConfig device;
  device.lcd_width = 320;
  device.lcd_height = 200;
  ChildResult r = run_traced(
      [](u2r_thunk_table* t) {
        LcdConfig* first = t->LcdGetLcdConfigPtr(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->LcdType, ROWWISE_16BIT_COLOUR);
        EXPECT_EQ(first->width, 320);
        EXPECT_EQ(first->height, 200);
        EXPECT_EQ(first->depth, 16);
        EXPECT_EQ(first->frontBufferFormat, static_cast<BitMapType>(BMT_16BPP_RGB565));
        // Only the order of the physical sizes is checked: a 320 by 200 panel must be wider than
        // it is high.
        EXPECT_GT(first->widthInMicrons, first->heightInMicrons);
        sim::FrontBuffer front = sim::lcd_front_buffer();
        // The record holds the address as a DWORD, so the front buffer has to lie where its
        // address fits in one. The fill below goes through the pointer rebuilt from that number.
        EXPECT_EQ(first->frontBuffer, static_cast<DWORD>(reinterpret_cast<uintptr_t>(front.pixels)));
        // The front buffer is the application's to draw in.
        auto* pixels = reinterpret_cast<WORD*>(static_cast<uintptr_t>(first->frontBuffer));
        t->RasterFillC16(pixels, 320, 0, 320, 200, 0xF800);
        // The last of the 64000 pixels, index 63999, is read through the simulator's own pointer,
        // showing that both addresses reach the same memory and that the fill covered the final
        // row.
        EXPECT_EQ(front.pixels[320 * 200 - 1], 0xF800);

        // Display 1 is not there: the same record, all zeros, after one line.
        LcdConfig* failed = t->LcdGetLcdConfigPtr(1);
        // Failure does not come back as null. A caller can tell it only from the zeroed contents,
        // and because the pointer is the same, first->width reads 0 from here until a query
        // succeeds.
        EXPECT_EQ(failed, first);
        const LcdConfig zero{};
        EXPECT_EQ(std::memcmp(failed, &zero, sizeof zero), 0);
        // A good query after the failure fills the record again.
        EXPECT_EQ(t->LcdGetLcdConfigPtr(0)->width, 320);
      },
      device);
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(test::count_lines(r, "LcdGetLcdConfigPtr() failed."), 1);
  std::vector<sim::JournalEntry> queries = graphics_calls(r, ROOT_GRAPHICS_FN_LCD_GET_CONFIG);
  // All three calls reach the device, the refused one included, so the record is not used as a
  // cache.
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[1].words, std::vector<uint32_t>{1});
  ASSERT_EQ(queries[0].out.size(), 1u);
  EXPECT_EQ(queries[0].out[0].length, 28u);
}

TEST(LcdQueries, TheDisplayIdIsTheResultWordsLowByte) {
  sim::RootGraphicsConfig device;
  // With 0x1234 as the device's answer the caller must see 0x34; the upper byte 0x12 is dropped.
  device.primary_display_word = 0x1234;
  ChildResult r = run_traced(
      [](u2r_thunk_table* t) {
        DisplayId_t id = 0xEE;
        EXPECT_EQ(t->LcdGetDisplayId(PRIMARY_DISPLAY, &id), TRUE);
        EXPECT_EQ(id, 0x34);
        id = 0xEE;
        // The id is reset to 0xEE just before, so that a refusal which wrote to it would be
        // noticed.
        EXPECT_EQ(t->LcdGetDisplayId(TVOUT_DISPLAY, &id), FALSE);  // refused by the device
        EXPECT_EQ(id, 0xEE);
      },
      device);
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines_with_severity(r), std::vector<std::string>{"0: LcdGetDisplayId() failed."});
  std::vector<sim::JournalEntry> calls = graphics_calls(r, ROOT_GRAPHICS_FN_LCD_GET_DISPLAY_ID);
  ASSERT_EQ(calls.size(), 2u);
  // The display selector travels as a signed number in a 32-bit word: 0xFFFFFFFF is -1 for the
  // primary display and 0xFFFFFFFD is -3 for TV out.
  EXPECT_EQ(calls[0].words, std::vector<uint32_t>{0xFFFFFFFFu});
  EXPECT_EQ(calls[1].words, std::vector<uint32_t>{0xFFFFFFFDu});
}

// The queued front-ends: the first failed check's trace line and 34, nothing
// sent; a rectangle that passes goes to the device's queue.
TEST(QueuedRequests, TheFrontEndsCheckInTheirOrder) {
  ChildResult r = run_traced([](u2r_thunk_table* t) {
    static WORD src[64], dst[64];
    static DWORD src32[64];
    sem_t* none = nullptr;
    // Here line is just the label put in front of the result in the notes, not the expected trace
    // line.
    struct Case {
      int result;
      const char* line;
    };
    std::vector<Case> got;
    auto copy = [&](WORD* s, DWORD ss, DWORD sx, WORD* d, DWORD ds, DWORD dx, DWORD w, DWORD h) {
      got.push_back({t->RasterCopyC16_async(s, ss, sx, d, ds, dx, w, h, none), "copy"});
    };
    copy(nullptr, 8, 0, dst, 8, 0, 1, 1);
    // Source x 9 is past the stride of 8, and 9 + 1 also exceeds it. The left edge line is the one
    // expected, so that check must come before the width check.
    copy(src, 8, 9, dst, 8, 0, 1, 1);
    // The left edge is fine at 0, but 0 + 9 runs past the stride of 8.
    copy(src, 8, 0, dst, 8, 0, 9, 1);
    copy(src, 8, 0, dst, 8, 8, 0, 1);  // dstx at the stride, width 0: the size check
    // A width of exactly the stride is allowed, so only the zero height is left to refuse.
    copy(src, 8, 0, dst, 8, 0, 8, 0);
    got.push_back({t->RasterCopyARGB8888ToRGB565_async(src32, 8, 0, nullptr, 8, 0, 1, 1, none),
                   "argb"});
    got.push_back({t->RasterCopyARGB8888ToRGB565_async(src32, 8, 0, dst, 8, 0, 0, 1, none), "argb"});
    auto stretch = [&](WORD* s, DWORD sx, DWORD sw, DWORD sh, DWORD dx, DWORD dw, DWORD dh) {
      got.push_back({t->RasterStretchBltC16_async(s, 16, sx, sw, sh, dst, 16, dx, dw, dh, none),
                     "stretch"});
    };
    stretch(nullptr, 0, 4, 4, 0, 4, 4);
    stretch(src, 0, 4, 0, 0, 4, 4);
    // Source x 17 is past the stride of 16, and the width would overrun too; as with the copies,
    // the left edge is reported first.
    stretch(src, 17, 4, 4, 0, 4, 4);
    // On the destination side, 13 is inside the stride of 16 but 13 + 4 = 17 is not.
    stretch(src, 0, 4, 4, 13, 4, 4);
    stretch(src, 0, 3, 1, 0, 13, 1);  // 13/3 is above 4
    stretch(src, 0, 4, 4, 0, 4, 17);  // 17/4 too
    // The limits themselves are allowed: 4 to 1 is exactly 1/4, and 3 to 12 in the next call is
    // exactly 4. Both return 1 and are queued.
    stretch(src, 0, 4, 1, 0, 1, 1);   // 1/4: passes
    stretch(src, 0, 3, 1, 0, 12, 1);  // 4: passes
    t->RasterFinish();
    for (const Case& c : got) harness::note(std::string(c.line) + " " + std::to_string(c.result));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "copy 34", "copy 34", "copy 34", "copy 34", "copy 34", "argb 34",
                         "argb 34", "stretch 34", "stretch 34", "stretch 34", "stretch 34",
                         "stretch 34", "stretch 34", "stretch 1", "stretch 1"}));
  // Thirteen refusals give thirteen lines in call order, and the two stretches that pass add none.
  EXPECT_EQ(app_lines_with_severity(r),
            (std::vector<std::string>{
                "2: RasterCopyC16_async: null source or dest",
                "2: RasterCopyC16_async: left edge of rectangle is past right edge of source or "
                "dest buffer",
                "2: RasterCopyC16_async: Width extends past right edge of source or dest buffer",
                "2: RasterCopyC16_async, specified zero height or width",
                "2: RasterCopyC16_async, specified zero height or width",
                "2: RasterCopyARGB8888ToRGB565_async: null source or dest",
                "2: RasterCopyARGB8888ToRGB565_async, specified zero height or width",
                "2: RasterStretchBltC16_async: null source or dest",
                "2: RasterStretchBltC16_async: zero-sized rectangle specified",
                "2: RasterStretchBltC16_async: left edge of rectangle is past right edge of "
                "source or dest buffer",
                "2: RasterStretchBltC16_async: Width extends past right edge of source or dest "
                "buffer",
                "2: RasterStretchBltC16_async: scale factor greater than 4 or less than 1/4 in one "
                "direction",
                "2: RasterStretchBltC16_async: scale factor greater than 4 or less than 1/4 in one "
                "direction"}));
  // Only the two stretches at the limits reach the device.
  EXPECT_EQ(graphics_calls(r, ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC).size(), 2u);
  EXPECT_TRUE(graphics_calls(r, ROOT_GRAPHICS_FN_COPY_C16_ASYNC).empty());
}

// The records of the queued requests as sent, with and without a semaphore;
// a job with a semaphore posts it when it has run.
TEST(QueuedRequests, RecordsCarryTheSemaphoreAndTheJobPostsIt) {
  ChildResult r = run_traced([](u2r_thunk_table* t) {
    static WORD src[4 * 8], dst[4 * 8];
    static DWORD src32[4 * 8];
    // Source pixels count from 1, so a copied pixel never equals the zeroed destination. In src32
    // the index sits in the top five bits of red, the ones RGB565 keeps, below full alpha.
    for (int i = 0; i < 32; ++i) {
      src[i] = static_cast<WORD>(i + 1);
      src32[i] = 0xFF000000u | (uint32_t(i) << 19);
    }
    sem_t sem = 0;
    // The count starts at 0, so a wait can return only after a job has posted.
    ASSERT_EQ(t->sem_init(&sem, 0, 0), 0);
    EXPECT_EQ(t->RasterCopyC16_async(src, 8, 1, dst, 8, 2, 5, 4, &sem), 1);
    EXPECT_EQ(t->sem_wait(&sem), 0);  // the job has run
    // Column 1 of the source lands in column 2, so dst[2] is src[1], which is 2. The last pixel,
    // row 3 column 6, comes from src[3 * 8 + 5], which holds 30. Both must be read before the next
    // requests overwrite dst.
    EXPECT_EQ(dst[2], 2);
    EXPECT_EQ(dst[3 * 8 + 6], 3 * 8 + 6);
    EXPECT_EQ(t->RasterCopyARGB8888ToRGB565_async(src32, 8, 0, dst, 8, 0, 8, 4, nullptr), 1);
    // A 2 by 2 source becomes 8 by 4: a factor of 4 across, the highest allowed, and 2 down.
    EXPECT_EQ(t->RasterStretchBltC16_async(src, 8, 0, 2, 2, dst, 8, 0, 8, 4, &sem), 1);
    EXPECT_EQ(t->sem_wait(&sem), 0);
    t->RasterFinish();
    // The application runs in a child process, so the semaphore's value is passed back as a note
    // for comparison with the records.
    harness::note(std::to_string(sem));
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  ASSERT_EQ(r.notes.size(), 1u);
  const sem_t handle = std::stoul(r.notes[0]);

  std::vector<sim::JournalEntry> copies = graphics_calls(r, ROOT_GRAPHICS_FN_COPY_C16_ASYNC);
  ASSERT_EQ(copies.size(), 1u);
  // Buffer 2 of the call is the record itself. Its exact size is checked before the bytes are read
  // as a struct.
  std::string sent = sent_buffer(copies[0], 2);
  ASSERT_EQ(sent.size(), 48u);
  auto copy = bytes_as<RasterCopyMdp2AsynchConfig>(sent);
  EXPECT_EQ(copy.result, 1u);
  EXPECT_EQ(copy.srcStride, 8u);
  EXPECT_EQ(copy.srcx, 1u);
  EXPECT_EQ(copy.dstx, 2u);
  EXPECT_EQ(copy.width, 5u);
  EXPECT_EQ(copy.height, 4u);
  // The front-end takes no alpha or rotation arguments, yet the record has fields for them; they
  // must go out as off, 0 and unrotated.
  EXPECT_EQ(copy.alpha, FALSE);
  EXPECT_EQ(copy.alpha_val, 0u);
  EXPECT_EQ(copy.rotation, IMG_NOROT);
  EXPECT_EQ(copy.passedSemaphore, TRUE);
  EXPECT_EQ(copy.sem, handle);
  EXPECT_EQ(sent_buffer(copies[0], 0).size(), 4u);  // the pointers' values

  std::vector<sim::JournalEntry> argb =
      graphics_calls(r, ROOT_GRAPHICS_FN_COPY_ARGB8888_TO_RGB565_ASYNC);
  ASSERT_EQ(argb.size(), 1u);
  auto converted = bytes_as<RasterCopyMdp2AsynchConfig>(sent_buffer(argb[0], 2));
  // A null semaphore is sent as a cleared flag and a zero handle, so the flag tells the device
  // whether to post.
  EXPECT_EQ(converted.passedSemaphore, FALSE);
  EXPECT_EQ(converted.sem, 0u);

  std::vector<sim::JournalEntry> stretches = graphics_calls(r, ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC);
  ASSERT_EQ(stretches.size(), 1u);
  sent = sent_buffer(stretches[0], 2);
  ASSERT_EQ(sent.size(), 44u);
  auto stretch = bytes_as<RasterStretchBltC16_mdp2AsynchConfig>(sent);
  EXPECT_EQ(stretch.src_dx, 2u);
  EXPECT_EQ(stretch.dst_dx, 8u);
  EXPECT_EQ(stretch.dst_dy, 4u);
  EXPECT_EQ(stretch.passedSemaphore, TRUE);
  EXPECT_EQ(stretch.sem, handle);
}

// The code returned separates two failures: 50 when no handle could be had, 34 when the handle was
// there but the call failed. The latter is the same number that a failed argument check returns.
TEST(QueuedRequests, WithoutADeviceTheyAnswer50AndAFailedCall34) {
  harness::Boot b = test::boot_with([](u2r_thunk_table* t) {
    static WORD src[16], dst[16];
    harness::note(std::to_string(t->RasterCopyC16_async(src, 4, 0, dst, 4, 0, 4, 4, nullptr)));
    harness::note(std::to_string(t->RasterCopyC16_async(src, 4, 0, dst, 4, 0, 4, 4, nullptr)));
    harness::note(std::to_string(t->RasterStretchBltC16_async(src, 4, 0, 2, 2, dst, 4, 0, 4, 4,
                                                              nullptr)));
    t->RasterFinish();
  });
  // The open fails only the first time. The first copy stops there with 50, while the second gets
  // a handle and fails in the call itself. The stretch is never delivered, which must look to the
  // caller like a refusal.
  b.faults = {{ROOT_GRAPHICS_DEVICE_NAME, sim::FN_OPEN, 1},
              {ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_COPY_C16_ASYNC, 0},
              {ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_STRETCH_C16_ASYNC, 0,
               std::nullopt, sim::FaultAction::Undelivered},
              {ROOT_GRAPHICS_DEVICE_NAME, ROOT_GRAPHICS_FN_FINISH, 0}};
  ChildResult r = harness::boot(b);
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"50", "34", "34"}));
  // RasterFinish has no result here to carry an error, so its log line is the only sign that it
  // failed.
  EXPECT_EQ(app_lines(r), (std::vector<std::string>{"Failed to open graphics driver",
                                                    "RasterCopyC16_mdp2_async() failed.",
                                                    "RasterStretchBltC16_mdp2_async() failed.",
                                                    "RasterFinish_mdp2() failed."}));
}

// These calls must not even open the device. The two LCD updates are also silent, while the ioctl
// and each memalign log one line, whatever size or alignment is asked for.
TEST(RootGraphicsStubs, UpdatesIoctlAndMemalignSendNothing) {
  ChildResult r = run_traced([](u2r_thunk_table* t) {
    static WORD pixels[16];
    t->LcdUpdateInt(0, 0, 0, 4, 4);
    t->UpdateLcd(pixels, 4, 4, 4);
    RootGraphicsIoctl(ROOT_GRAPHICS_IOCTL_INIT_EGL, pixels, sizeof pixels);
    EXPECT_EQ(memalign(4096, 64), nullptr);
    EXPECT_EQ(memalign(0, 0), nullptr);
  });
  ASSERT_EQ(r.end, ChildResult::End::ProcessExit);
  EXPECT_EQ(app_lines_with_severity(r),
            (std::vector<std::string>{"0: RootGraphicsIoctl() is disabled when not in test mode.",
                                      "0: memalign() called. Executable memory is not supported!",
                                      "0: memalign() called. Executable memory is not supported!"}));
  // The unfiltered list includes opens, so an empty one shows that no handle was requested either.
  EXPECT_TRUE(graphics_calls(r).empty());
}

}  // namespace ndk
