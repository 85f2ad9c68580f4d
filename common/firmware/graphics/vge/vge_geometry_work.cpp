// The context's working memory for rasterising and stroking.
#include "common/firmware/graphics/vge/vge_geometry_work.h"

#include <new>

namespace vge {

GeometryWork* geometry_work(VGEContext* ctx, const char* call) {
  if (ctx->geometry != nullptr) return ctx->geometry;
  void* block = alloc(ctx, sizeof(GeometryWork), call, "vgeGeometryInit");
  if (block == nullptr) return nullptr;
  // Built in place in the raw block, so geometry_work_release has to run the destructor itself.
  ctx->geometry = new (block) GeometryWork{};
  return ctx->geometry;
}

void geometry_work_release(VGEContext* ctx) {
  if (ctx->geometry == nullptr) return;
  ctx->geometry->~GeometryWork();
  kdFree(ctx->geometry);
  // Lets the next geometry_work call build a fresh one, as the second attempt in with_memory_retry
  // needs.
  ctx->geometry = nullptr;
}

}  // namespace vge
