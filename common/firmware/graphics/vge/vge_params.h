// Private to the vector graphics engine.
// The parameter machinery shared by vgSet/vgGet (context parameters) and
// vgSetParameter/vgGetParameter (object parameters), OpenVG 1.1, sections 5.2
// and 5.3: the checks of type and count, and the conversions between floats
// and integers. Each family of parameters only checks and stores values in
// its own types.
#pragma once

#include <cstdint>

#include "common/firmware/graphics/vge/vge_context.h"

namespace vge {

// Values handed to a setter, read in whichever type the parameter keeps.
struct ParamIn {
  const void* values;
  int32_t count;
  bool floats;
  // A float given for an integer is floored and clamped.
  int32_t get_int(int32_t k) const;
  float get_float(int32_t k) const;
};

// Room for count values of the caller's type.
struct ParamOut {
  void* values;
  int32_t count;
  bool floats;
  void put_int(int32_t k, int32_t v) const;
  // A float asked for as an integer is floored and clamped.
  void put_float(int32_t k, float v) const;
};

enum class ParamShape { Unknown, Scalar, Vector };

// One family: the context's parameters, or those of one kind of object.
struct ParamFamily {
  ParamShape (*shape)(int32_t param);
  // The number of values vgGet*v would return (1 for a scalar).
  int32_t (*vector_size)(VGEContext* ctx, void* owner, int32_t param);
  // Checks the values (count rule, enumerations, ranges) and stores them;
  // VG_NO_ERROR, or the error with nothing changed.
  VGErrorCode (*set)(VGEContext* ctx, void* owner, int32_t param, const ParamIn& in);
  // Writes the first out.count values (at most vector_size of them).
  void (*get)(VGEContext* ctx, void* owner, int32_t param, const ParamOut& out);
};

// The generic calls: the checks of section 5.2 in the standard's order, then
// the family's own. vector_call is true for the fv and iv forms; for the
// scalar forms values points at the one value and count is 1.
void param_set(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param, int32_t count,
               const void* values, bool floats, bool vector_call);
// The scalar forms' answer (0 after an error).
int32_t param_get_int(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param);
float param_get_float(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param);
void param_get_vector(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param,
                      int32_t count, void* values, bool floats);
int32_t param_vector_size(VGEContext* ctx, const ParamFamily& family, void* owner, int32_t param);

// The context's parameters (vge_state.cpp).
extern const ParamFamily context_params;

// VGboolean values: any non-zero value is VG_TRUE (section 3.2).
inline bool bool_from(int32_t v) { return v != 0; }

}  // namespace vge
