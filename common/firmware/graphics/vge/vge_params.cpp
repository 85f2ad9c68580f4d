// Getting and setting parameters (OpenVG 1.1, sections 5.2 and 5.3), and the
// object forms vgSetParameter* and vgGetParameter*.
#include "common/firmware/graphics/vge/vge_params.h"

#include <cstring>

#include "common/firmware/graphics/vge/vge_api.h"
#include "common/firmware/graphics/vge/vge_handles.h"

namespace vge {

// Parameter calls of every object kind pass through here, in a float and an integer form. An entry
// point finds the object's ParamFamily from its handle, then a param_ function checks shape, count
// and pointer before it calls the family's own functions. ParamIn and ParamOut wrap the caller's
// array and convert each element, so a family reads and writes in its natural type whichever form
// was called. Errors are recorded in the context, and the families rely on the checks made here
// for the bounds of their accesses.
int32_t ParamIn::get_int(int32_t k) const {
  if (floats) {
    float f;
    std::memcpy(&f, static_cast<const float*>(values) + k, 4);
    return int_from_float(f);
  }
  int32_t v;
  std::memcpy(&v, static_cast<const int32_t*>(values) + k, 4);
  return v;
}

float ParamIn::get_float(int32_t k) const {
  if (floats) {
    float f;
    std::memcpy(&f, static_cast<const float*>(values) + k, 4);
    return f;
  }
  int32_t v;
  std::memcpy(&v, static_cast<const int32_t*>(values) + k, 4);
  // Integers beyond 2^24 may be rounded, as a float has 24 bits of precision: 16777217 becomes
  // 16777216.
  return static_cast<float>(v);
}

void ParamOut::put_int(int32_t k, int32_t v) const {
  if (floats) {
    static_cast<float*>(values)[k] = static_cast<float>(v);
  } else {
    static_cast<int32_t*>(values)[k] = v;
  }
}

void ParamOut::put_float(int32_t k, float v) const {
  if (floats) {
    static_cast<float*>(values)[k] = v;
  } else {
    // The integer getters convert float parameters here, so a colour channel of 0.5, for one,
    // cannot come back exactly.
    static_cast<int32_t*>(values)[k] = int_from_float(v);
  }
}

namespace {

// Tests the two lowest address bits. Null passes, so callers check for it separately.
bool aligned4(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

}  // namespace

// Checks what holds for every family and leaves the value itself, and the exact length of a
// vector, to family.set, whose error code is then recorded. For scalar calls the entry points pass
// the address of their own argument with a count of 1, which is why the count and pointer checks
// are for vector calls only.
void param_set(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param, int32_t count,
               const void* values, bool floats, bool vector_call) {
  ParamShape shape = family.shape(param);
  if (shape == ParamShape::Unknown || (!vector_call && shape == ParamShape::Vector)) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  if (vector_call) {
    // A scalar must come with exactly one value, so a family can read element 0 unchecked. A count
    // of 0 is let through for vectors, even with null values; for a paint's ramp stops it means
    // removing them.
    if ((shape == ParamShape::Scalar && count != 1) || count < 0 || (count > 0 && values == nullptr) ||
        !aligned4(values)) {
      set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
      return;
    }
  }
  VGErrorCode e = family.set(ctx, owner, param, ParamIn{values, count, floats});
  if (e != VG_NO_ERROR) set_error(ctx, e);
}

int32_t param_vector_size(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param) {
  if (family.shape(param) == ParamShape::Unknown) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return 0;
  }
  // Asked of the object and not only of the parameter, since a size can depend on what is stored,
  // as with a paint's ramp stops.
  return family.vector_size(ctx, owner, param);
}

namespace {

// Guards the single-value getters: their ParamOut has room for one element, and a vector parameter
// could write past it.
bool scalar_get(VGEContext* ctx, const ParamFamily& family, int32_t param) {
  if (family.shape(param) != ParamShape::Scalar) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return false;
  }
  return true;
}

}  // namespace

int32_t param_get_int(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param) {
  // Remains the result when scalar_get refuses the parameter, so an error reads as 0.
  int32_t v = 0;
  if (scalar_get(ctx, family, param)) family.get(ctx, owner, param, ParamOut{&v, 1, false});
  return v;
}

float param_get_float(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param) {
  float v = 0;
  if (scalar_get(ctx, family, param)) family.get(ctx, owner, param, ParamOut{&v, 1, true});
  return v;
}

void param_get_vector(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param,
                      int32_t count, void* values, bool floats) {
  // The unknown shape is tested first, so vector_size is asked only about parameters the family
  // knows. A count below the size is allowed: 2 for a paint's colour returns red and green. Where
  // the size is 0, no count passes.
  if (family.shape(param) == ParamShape::Unknown || values == nullptr || !aligned4(values) || count <= 0 ||
      count > family.vector_size(ctx, owner, param)) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return;
  }
  family.get(ctx, owner, param, ParamOut{values, count, floats});
}

namespace {

// The parameters of an object handle, or null with VG_BAD_HANDLE_ERROR (or
// VG_ILLEGAL_ARGUMENT_ERROR for a kind that has none).
const ParamFamily* object_params(VGEContext* ctx, VGHandle object, void** owner) {
  HandleEntry* e = handle_find(ctx, object);
  if (e == nullptr) {
    set_error(ctx, VG_BAD_HANDLE_ERROR);
    return nullptr;
  }
  if (e->kind->params == nullptr) {
    set_error(ctx, VG_ILLEGAL_ARGUMENT_ERROR);
    return nullptr;
  }
  *owner = e->object;
  // The owner is stored only on this path, so callers may leave theirs uninitialised and must use
  // it only when the result is not null.
  return e->kind->params;
}

}  // namespace

}  // namespace vge

namespace ndk {

// OpenVG 1.1, section 5.3.
void vgSetParameterf(VGHandle object, VGint paramType, VGfloat value) {
  // The address of the by-value argument is valid only during this call, so a family's set
  // function must copy what it reads, as paint_set does.
  vge::Current cur;
  if (!vge::current(&cur)) return;
  void* owner;
  if (const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner))
    vge::param_set(cur.ctx, *f, owner, paramType, 1, &value, true, false);
}

void vgSetParameteri(VGHandle object, VGint paramType, VGint value) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  void* owner;
  if (const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner))
    vge::param_set(cur.ctx, *f, owner, paramType, 1, &value, false, false);
}

// Count and pointer are handed on unchecked; param_set tests them after the handle has been
// resolved, so a bad handle is reported before a bad array.
void vgSetParameterfv(VGHandle object, VGint paramType, VGint count, const VGfloat* values) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  void* owner;
  if (const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner))
    vge::param_set(cur.ctx, *f, owner, paramType, count, values, true, true);
}

void vgSetParameteriv(VGHandle object, VGint paramType, VGint count, const VGint* values) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  void* owner;
  if (const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner))
    vge::param_set(cur.ctx, *f, owner, paramType, count, values, false, true);
}

VGfloat vgGetParameterf(VGHandle object, VGint paramType) {
  vge::Current cur;
  if (!vge::current(&cur)) return 0;
  void* owner;
  const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner);
  // A result of 0 can be a real value, a missing context or a refused call; only the latter two
  // skip the family's get function.
  return f != nullptr ? vge::param_get_float(cur.ctx, *f, owner, paramType) : 0;
}

VGint vgGetParameteri(VGHandle object, VGint paramType) {
  vge::Current cur;
  if (!vge::current(&cur)) return 0;
  void* owner;
  const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner);
  return f != nullptr ? vge::param_get_int(cur.ctx, *f, owner, paramType) : 0;
}

VGint vgGetParameterVectorSize(VGHandle object, VGint paramType) {
  vge::Current cur;
  if (!vge::current(&cur)) return 0;
  void* owner;
  const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner);
  // The size counts elements and not bytes, and is the largest count that the vector getters
  // accept for this object at that moment.
  return f != nullptr ? vge::param_vector_size(cur.ctx, *f, owner, paramType) : 0;
}

void vgGetParameterfv(VGHandle object, VGint paramType, VGint count, VGfloat* values) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  void* owner;
  if (const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner))
    vge::param_get_vector(cur.ctx, *f, owner, paramType, count, values, true);
}

// The false flag makes ParamOut write integers, with float parameters converted one by one; the
// array needs room for count elements.
void vgGetParameteriv(VGHandle object, VGint paramType, VGint count, VGint* values) {
  vge::Current cur;
  if (!vge::current(&cur)) return;
  void* owner;
  if (const vge::ParamFamily* f = vge::object_params(cur.ctx, object, &owner))
    vge::param_get_vector(cur.ctx, *f, owner, paramType, count, values, false);
}

}  // namespace ndk
