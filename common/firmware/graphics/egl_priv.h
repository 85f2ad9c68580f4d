// The EGL front layer's own records and state: the one display, the context
// record, the per-thread error, API and current context, the two mutexes, and
// the back-end table through which the front layer reaches the OpenVG back end.
#pragma once

#include <atomic>
#include <cstddef>

#include "common/firmware/include/egl_config.h"
#include "common/firmware/include/kd_usermode.h"
#include "common/inc_pub/egl.h"
#include "common/inc_pub/Lcd.h"
#include "root/root_words.h"

namespace ndk {

constexpr uint32_t EGL_DISPLAY_MAGIC = 0x36360000;
constexpr NativeDisplayType EGL_NO_DISPLAY_ID = 255;

inline EGLDisplay display_handle(NativeDisplayType id) {
  return reinterpret_cast<EGLDisplay>(static_cast<uintptr_t>(EGL_DISPLAY_MAGIC | (uint32_t{id} << 8)));
}

struct EGLDisplayContext {
  EGLDisplay handle;        // 0 when no primary display was found
  NativeDisplayType id;     // EGL_NO_DISPLAY_ID when none was found
  BOOL eglInitialized;
  EGLDisplay vendorDisplay; // the back end's handle of the display, or null
  EGLLocalConfig* vendorConfigMap;
  char strQueried[50];      // eglQueryString's answers
};
static_assert(offsetof(EGLDisplayContext, eglInitialized) == 8);
static_assert(offsetof(EGLDisplayContext, strQueried) == 20);

extern EGLDisplayContext EglDpyContext[1];

// The display record for a valid handle, else null.
EGLDisplayContext* eglGetDisplayContextInt(EGLDisplay dpy);

enum glPipelineId : uint32_t { GL_FIXED_PIPELINE = 0, GL_PROGRAMMABLE_PIPELINE = 1 };

struct EGLRenderingContext {
  EGLenum api;              // the creating thread's API
  BOOL rendCxtInitialized;
  EGLConfig config;         // id 1 to 10
  EGLSurface draw;
  EGLSurface read;
  BOOL current;
  BYTE markForDelete;
  DWORD userTask;           // kdThreadSelf of the thread that last made it current
  EGLContext vendorContext; // the back end's context, or null
  EGLDisplayContext* displayContext;
  glPipelineId pipeline_id;
};
static_assert(offsetof(EGLRenderingContext, markForDelete) == 24);
static_assert(offsetof(EGLRenderingContext, pipeline_id) == 40);

// Process-wide, written once by eglInitNdk.
extern std::atomic<BOOL> EglNdkInitialized;
extern KDThreadMutex* rendSurfaceSem;
extern KDThreadMutex* rendContextSem;
extern KDThreadStorageKeyKHR eglLastErrorKey;
extern KDThreadStorageKeyKHR eglCurrentApiKey;
extern KDThreadStorageKeyKHR eglCurrentContextKey;

// The calling thread's EGL error: EGL_SUCCESS until something is stored.
EGLint egl_error();
void egl_set_error(EGLint error);
// The calling thread's API: 0 until it binds one (the thread that started
// graphics starts with EGL_BITMAP_API_NDK).
EGLenum egl_current_api();
void egl_set_current_api(EGLenum api);
EGLRenderingContext* egl_current_context();
void egl_set_current_context(EGLRenderingContext* context);
// The calling thread, as a record that is current on it names it.
inline DWORD this_thread() { return word_of(kdThreadSelf()); }

// Sets the thread's error and gives the call's failure result.
template <typename T>
T egl_refuse(EGLint error, T result) {
  egl_set_error(error);
  return result;
}

// The common start of the front layer's calls: the thread's error becomes
// EGL_SUCCESS, then a bad display gives "<call> : bad display" and
// EGL_BAD_DISPLAY, and an uninitialised one (when it must be initialised)
// "<call> : display not initialized" and EGL_NOT_INITIALIZED; null then. A
// few calls put another separator than " : " after their name.
EGLDisplayContext* checked_display(EGLDisplay dpy, const char* call, bool must_be_initialized = true,
                                   const char* separator = " : ");
// The same display tests, leaving the thread's error alone when they pass.
EGLDisplayContext* display_or_refuse(EGLDisplay dpy, const char* call, bool must_be_initialized = true,
                                     const char* separator = " : ");

// The LCD queries and fills that EGL uses.
bool primary_display_id(DisplayId_t* id);
// The LCD of a display, all zero when the query fails.
const LcdConfig& display_lcd(NativeDisplayType id);
// Clears the pixels of a new drawing buffer.
void clear_pixels(void* pixels, DWORD bytes);

// One entry of the back-end table (or of the lock-surface pair), called like
// the function pointer it holds. Every GraphicsInit writes the table again,
// and every eglInitialize the pair, while other threads may call through
// them; they write the same addresses, so the entries are atomic words in
// relaxed order.
template <typename F>
class VendorEntry {
 public:
  constexpr VendorEntry(F* entry) : entry_(entry) {}
  VendorEntry& operator=(const VendorEntry& other) {
    entry_.store(other, std::memory_order_relaxed);
    return *this;
  }
  operator F*() const { return entry_.load(std::memory_order_relaxed); }

 private:
  std::atomic<F*> entry_;
};

// The back-end table: one entry per EGL call, typed like it.
struct EglVendorFunctions {
  VendorEntry<EGLint()> eglGetErrorVndr;
  VendorEntry<EGLDisplay(NativeDisplayType display_id)> eglGetDisplayVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLint* major, EGLint* minor)> eglInitializeVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy)> eglTerminateVndr;
  VendorEntry<const char*(EGLDisplay dpy, EGLint name)> eglQueryStringVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLConfig* configs, EGLint config_size, EGLint* num_config)> eglGetConfigsVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs, EGLint config_size,
                         EGLint* num_config)> eglChooseConfigVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value)> eglGetConfigAttribVndr;
  VendorEntry<EGLSurface(EGLDisplay dpy, EGLConfig config, NativeWindowType window,
                         const EGLint* attrib_list)> eglCreateWindowSurfaceVndr;
  VendorEntry<EGLSurface(EGLDisplay dpy, EGLConfig config, const EGLint* attrib_list)> eglCreatePbufferSurfaceVndr;
  VendorEntry<EGLSurface(EGLDisplay dpy, EGLConfig config, NativePixmapType pixmap,
                         const EGLint* attrib_list)> eglCreatePixmapSurfaceVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface)> eglDestroySurfaceVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value)> eglQuerySurfaceVndr;
  VendorEntry<EGLBoolean(EGLenum api)> eglBindAPIVndr;
  VendorEntry<EGLenum()> eglQueryAPIVndr;
  VendorEntry<EGLBoolean()> eglWaitClientVndr;
  VendorEntry<EGLBoolean()> eglReleaseThreadVndr;
  VendorEntry<EGLSurface(EGLDisplay dpy, EGLenum buftype, EGLClientBuffer buffer, EGLConfig config,
                         const EGLint* attrib_list)> eglCreatePbufferFromClientBufferVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value)> eglSurfaceAttribVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface, EGLint buffer)> eglBindTexImageVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface, EGLint buffer)> eglReleaseTexImageVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLint interval)> eglSwapIntervalVndr;
  VendorEntry<EGLContext(EGLDisplay dpy, EGLConfig config, EGLContext share_context,
                         const EGLint* attrib_list)> eglCreateContextVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLContext ctx)> eglDestroyContextVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx)> eglMakeCurrentVndr;
  VendorEntry<EGLContext()> eglGetCurrentContextVndr;
  VendorEntry<EGLSurface(EGLint readdraw)> eglGetCurrentSurfaceVndr;
  VendorEntry<EGLDisplay()> eglGetCurrentDisplayVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint* value)> eglQueryContextVndr;
  VendorEntry<EGLBoolean()> eglWaitGLVndr;
  VendorEntry<EGLBoolean(EGLint engine)> eglWaitNativeVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface)> eglSwapBuffersVndr;
  VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface, NativePixmapType target)> eglCopyBuffersVndr;
};
static_assert(sizeof(EglVendorFunctions) == 33 * 4);

// The back end's lock and unlock of the lock-surface extension, installed by
// eglInitExtension when the back end is initialised; null before.
extern VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface, const EGLint* attrib_list)> pfnEGLLockSurfaceKHR;
extern VendorEntry<EGLBoolean(EGLDisplay dpy, EGLSurface surface)> pfnEGLUnlockSurfaceKHR;
void eglInitExtension();

// Holds the OpenVG back end's functions from the start of the process;
// EglSetupFunctions refills it at every GraphicsInit.
extern EglVendorFunctions eglVendor;
void EglSetupFunctions();

// The thread's error := the back end's; returns it.
EGLint take_vendor_error();

// Once per process: mutexes, keys, the display, the window table, the back end.
void eglInitNdk();
struct EGLSurfaceDescriptor;
// Called after a back-end pbuffer or window surface is wrapped; does nothing.
void eglUpdateVendorSurface(EGLSurfaceDescriptor* surface);
// Does nothing; nothing refers to it.
void eglFuncNotInitialized();

}  // namespace ndk
