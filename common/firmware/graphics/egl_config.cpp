// The ten configurations, and the calls that list, choose and query them.
#include "common/firmware/include/egl_config.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "common/firmware/graphics/egl_calls.h"
#include "common/firmware/graphics/egl_priv.h"
#include "root/root_log.h"

namespace ndk {

namespace {

// Holds the ten configurations as a table with one row per attribute, turns it at compile time
// into one descriptor per configuration, and answers the calls that list, choose and query them.
// eglChooseConfig starts from default requests, overlays the caller's list, keeps the
// configurations that pass matches and orders them with sortConfigs. A configuration's id runs
// from 1 to 10 and is used everywhere as an index plus one, into both the descriptors and the
// display's vendorConfigMap. Sorting and attribute queries read that map, so the display's map
// must exist and be filled by then.
struct AttributeRow {
  EGLint attribute;
  EGLint values[TOTAL_NUMBER_OF_CONFIGS];  // configurations 1 to 10
};

// Renderable types: 0 native bitmaps only, EGL_OPENVG_BIT the OpenVG back
// end's, the OpenGL ES bits the front layer's. Surface type 0x80 is the
// lock-surface bit.
constexpr AttributeRow CONFIG_TABLE[] = {
    {EGL_BUFFER_SIZE,             {16, 16, 32, 32, 16, 32, 16, 32, 16, 12}},
    {EGL_ALPHA_SIZE,              {0, 0, 8, 8, 0, 8, 0, 8, 8, 4}},
    {EGL_BLUE_SIZE,               {5, 5, 8, 8, 5, 8, 5, 8, 0, 0}},
    {EGL_GREEN_SIZE,              {6, 6, 8, 8, 6, 8, 6, 8, 0, 0}},
    {EGL_RED_SIZE,                {5, 5, 8, 8, 5, 8, 5, 8, 0, 0}},
    {EGL_DEPTH_SIZE,              {0, 0, 0, 0, 16, 16, 16, 16, 0, 0}},
    {EGL_STENCIL_SIZE,            {0, 0, 0, 0, 4, 4, 4, 4, 0, 0}},
    {EGL_CONFIG_CAVEAT,           {EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE}},
    {EGL_CONFIG_ID,               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {EGL_LEVEL,                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_MAX_PBUFFER_HEIGHT,      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_MAX_PBUFFER_PIXELS,      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_MAX_PBUFFER_WIDTH,       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_NATIVE_RENDERABLE,       {1, 1, 1, 1, 0, 0, 0, 0, 1, 1}},
    {EGL_NATIVE_VISUAL_ID,        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_NATIVE_VISUAL_TYPE,      {EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE}},
    {EGL_PRESERVED_RESOURCES,     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_SAMPLES,                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_SAMPLE_BUFFERS,          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_SURFACE_TYPE,            {0x87, 0x87, 0x85, 0x87, 0x05, 0x05, 0x05, 0x05, 0x85, 0x85}},
    {EGL_TRANSPARENT_TYPE,        {EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE, EGL_NONE}},
    {EGL_TRANSPARENT_BLUE_VALUE,  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_TRANSPARENT_GREEN_VALUE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_TRANSPARENT_RED_VALUE,   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_NONE,                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_BIND_TO_TEXTURE_RGB,     {0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
    {EGL_BIND_TO_TEXTURE_RGBA,    {0, 0, 0, 0, 0, 1, 0, 1, 0, 0}},
    {EGL_MIN_SWAP_INTERVAL,       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_MAX_SWAP_INTERVAL,       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EGL_LUMINANCE_SIZE,          {0, 0, 0, 0, 0, 0, 0, 0, 8, 8}},
    {EGL_ALPHA_MASK_SIZE,         {0, 8, 0, 8, 0, 0, 0, 0, 8, 4}},
    {EGL_COLOR_BUFFER_TYPE,       {EGL_RGB_BUFFER, EGL_RGB_BUFFER, EGL_RGB_BUFFER, EGL_RGB_BUFFER, EGL_RGB_BUFFER, EGL_RGB_BUFFER, EGL_RGB_BUFFER, EGL_RGB_BUFFER, EGL_LUMINANCE_BUFFER, EGL_LUMINANCE_BUFFER}},
    {EGL_RENDERABLE_TYPE,         {0, 2, 0, 2, 1, 1, 4, 4, 2, 2}},
};
// Counts rows, so a forgotten attribute stops the build instead of leaving zeros in each
// descriptor. EGL_NONE needs a row too, because its number falls inside the attribute range.
static_assert(std::size(CONFIG_TABLE) == EGL_NUM_OF_CONFIG_ATTRIBUTES);

// In id order, as the table's columns are; configuration 1 alone has the second bit set.
constexpr DWORD DISPLAY_MASKS[TOTAL_NUMBER_OF_CONFIGS] = {0x3, 0x1, 0x1, 0x1, 0x1, 0x1, 0x1, 0x1, 0x1, 0x1};

// Turns columns into descriptors. The order of the rows does not matter, since CONFIG_ELEMENT
// gives each attribute its slot: the EGL_DEPTH_SIZE row has 16 at index 4, so table[4], which is
// configuration 5, gets depth 16.
constexpr std::array<EGLConfigDescriptor, TOTAL_NUMBER_OF_CONFIGS> build_descriptors() {
  std::array<EGLConfigDescriptor, TOTAL_NUMBER_OF_CONFIGS> table{};
  for (int n = 0; n < TOTAL_NUMBER_OF_CONFIGS; ++n) {
    table[n].displayMask = DISPLAY_MASKS[n];
    for (const AttributeRow& row : CONFIG_TABLE) {
      table[n].ourConfig.values[CONFIG_ELEMENT(row.attribute)] = row.values[n];
    }
  }
  return table;
}
constexpr std::array<EGLConfigDescriptor, TOTAL_NUMBER_OF_CONFIGS> DESCRIPTORS = build_descriptors();

// How a requested value is matched against a configuration's.
enum class Rule { AtLeast, Exact, Mask, Ignored };

// The start value is what an attribute missing from the caller's list asks for; EGL_DONT_CARE
// there means the attribute is not tested unless the caller names it.
struct Matching {
  Rule rule;
  EGLint start;  // the request's value before the attribute list is read
};

// The starts decide what an empty list finds. EGL_COLOR_BUFFER_TYPE starts at EGL_RGB_BUFFER, so
// the luminance configurations 9 and 10 drop out unless asked for, while EGL_WINDOW_BIT is set in
// all ten surface types and excludes none.
constexpr Matching matching_of(EGLint attribute) {
  switch (attribute) {
    case EGL_BUFFER_SIZE: case EGL_ALPHA_SIZE: case EGL_BLUE_SIZE: case EGL_GREEN_SIZE:
    case EGL_RED_SIZE: case EGL_DEPTH_SIZE: case EGL_STENCIL_SIZE: case EGL_SAMPLES:
    case EGL_SAMPLE_BUFFERS: case EGL_LUMINANCE_SIZE: case EGL_ALPHA_MASK_SIZE:
      return {Rule::AtLeast, 0};
    case EGL_LEVEL: return {Rule::Exact, 0};
    case EGL_TRANSPARENT_TYPE: return {Rule::Exact, EGL_NONE};
    case EGL_COLOR_BUFFER_TYPE: return {Rule::Exact, EGL_RGB_BUFFER};
    case EGL_CONFIG_CAVEAT: case EGL_CONFIG_ID: case EGL_NATIVE_RENDERABLE: case EGL_NATIVE_VISUAL_TYPE:
    case EGL_TRANSPARENT_BLUE_VALUE: case EGL_TRANSPARENT_GREEN_VALUE: case EGL_TRANSPARENT_RED_VALUE:
    case EGL_BIND_TO_TEXTURE_RGB: case EGL_BIND_TO_TEXTURE_RGBA: case EGL_MIN_SWAP_INTERVAL:
    case EGL_MAX_SWAP_INTERVAL:
      return {Rule::Exact, EGL_DONT_CARE};
    case EGL_SURFACE_TYPE: return {Rule::Mask, EGL_WINDOW_BIT};
    case EGL_RENDERABLE_TYPE: return {Rule::Mask, EGL_DONT_CARE};
    default: return {Rule::Ignored, 0};  // pbuffer limits, visual id, 0x3030, EGL_NONE
  }
}

// Indexed by slot like a descriptor's values, so matches can walk request, configuration and rule
// with one index.
constexpr std::array<Matching, EGL_NUM_OF_CONFIG_ATTRIBUTES> build_matching() {
  std::array<Matching, EGL_NUM_OF_CONFIG_ATTRIBUTES> m{};
  for (int i = 0; i < EGL_NUM_OF_CONFIG_ATTRIBUTES; ++i) m[i] = matching_of(CONFIG_ATTRIBUTE(i));
  return m;
}
constexpr std::array<Matching, EGL_NUM_OF_CONFIG_ATTRIBUTES> MATCHING = build_matching();

// Stops at the first attribute that fails. An attribute with the Ignored rule can be requested
// with any value without effect.
bool matches(const EGLConfigDescriptor& config, const EGLConfigContext& request) {
  for (int i = 0; i < EGL_NUM_OF_CONFIG_ATTRIBUTES; ++i) {
    EGLint wanted = request.values[i];
    EGLint have = config.ourConfig.values[i];
    // Tested ahead of the rules for every attribute: EGL_DONT_CARE is -1, which as a mask would
    // ask for all bits and as an exact value would match nothing in the table.
    if (wanted == EGL_DONT_CARE) {
      log_printf(2, "Ignoring DONT_CARE attribute %d", i);
      continue;
    }
    switch (MATCHING[i].rule) {
      case Rule::AtLeast:
        if (have < wanted) {
          log_printf(2, "Failed AtLeast attribute %d", i);
          return false;
        }
        break;
      case Rule::Exact:
        if (have != wanted) {
          log_printf(2, "Failed Exact attribute %d 0x%x", i, CONFIG_ATTRIBUTE(i));
          return false;
        }
        break;
      case Rule::Mask:
        log_printf(2, "Attribute = 0x%x, value = %d", CONFIG_ATTRIBUTE(i), wanted);
        // Every requested bit must be present, and extra bits do no harm. EGL_PIXMAP_BIT (2)
        // against surface type 0x87 leaves 0 and passes; against 0x85, as in configuration 3, it
        // leaves 2 and fails.
        if ((wanted & ~have) != 0) {
          log_printf(2, "Failed Mask attribute %d", i);
          return false;
        }
        break;
      case Rule::Ignored:
        break;
    }
  }
  return true;
}

// Sorting: each level orders a range ascending by one key, then sorts every
// run of equal keys by the next level. EGL_NONE stands for the colour bits.
constexpr EGLint configSortingOrder[] = {
    EGL_CONFIG_CAVEAT, EGL_COLOR_BUFFER_TYPE, EGL_NONE,           EGL_BUFFER_SIZE,
    EGL_SAMPLE_BUFFERS, EGL_SAMPLES,          EGL_DEPTH_SIZE,     EGL_STENCIL_SIZE,
    EGL_ALPHA_MASK_SIZE, EGL_NATIVE_VISUAL_TYPE, EGL_CONFIG_ID,
};
// The index of EGL_NONE in configSortingOrder; the two must move together, or colComp would be
// used for the wrong key.
constexpr DWORD COLOUR_BITS_LEVEL = 2;
constexpr DWORD LAST_SORT_LEVEL = std::size(configSortingOrder) - 1;

using Comparator = BOOL (*)(const EGLLocalConfig* localMap, DWORD firstConf, DWORD secConf, DWORD attrib);

// Takes an id, not an index, so id must be at least 1, and the map entry's localConfig must be
// set.
EGLint value_of(const EGLLocalConfig* localMap, DWORD id, EGLint attribute) {
  return localMap[id - 1].localConfig->value(attribute);
}

// True when the first configuration's value is the greater.
BOOL genComp(const EGLLocalConfig* localMap, DWORD firstConf, DWORD secConf, DWORD attrib) {
  return value_of(localMap, firstConf, attrib) > value_of(localMap, secConf, attrib);
}

// For RGB565 this gives 5 + 6 + 5 = 16; for configuration 10, which is luminance, 8 + 4 = 12.
EGLint colour_bits(const EGLLocalConfig* localMap, DWORD id, bool rgb) {
  if (rgb) {
    return value_of(localMap, id, EGL_RED_SIZE) + value_of(localMap, id, EGL_GREEN_SIZE) +
           value_of(localMap, id, EGL_BLUE_SIZE);
  }
  return value_of(localMap, id, EGL_LUMINANCE_SIZE) + value_of(localMap, id, EGL_ALPHA_SIZE);
}

// True when the first configuration has more colour bits, counted by the
// first one's buffer type.
BOOL colComp(const EGLLocalConfig* localMap, DWORD firstConf, DWORD secConf, DWORD) {
  // The level before this one has already split the range by buffer type, so within a run both
  // configurations have the same type and are counted alike.
  bool rgb = value_of(localMap, firstConf, EGL_COLOR_BUFFER_TYPE) == EGL_RGB_BUFFER;
  return colour_bits(localMap, firstConf, rgb) > colour_bits(localMap, secConf, rgb);
}

void swap_entries(DWORD* array, DWORD a, DWORD b) {
  DWORD t = array[a];
  array[a] = array[b];
  array[b] = t;
}

// Quicksort of the ids from startInd to endInd, both included, with the last entry as pivot.
// Entries not greater than the pivot are gathered at the front. Equal entries may change their
// relative order, which does no harm because sortConfigs sorts each run of equals again by the
// next key.
void qsortConf(const EGLLocalConfig* localMap, DWORD* array, DWORD startInd, DWORD endInd, DWORD attrib,
               Comparator greater) {
  if (startInd >= endInd) return;
  if (endInd - startInd == 1 && greater(localMap, array[startInd], array[endInd], attrib)) {
    swap_entries(array, startInd, endInd);
  }
  DWORD pivot = array[endInd];
  DWORD place = startInd;
  for (DWORD i = startInd; i < endInd; ++i) {
    if (!greater(localMap, array[i], pivot, attrib)) {
      if (i != place) swap_entries(array, i, place);
      ++place;
    }
  }
  swap_entries(array, place, endInd);
  // The test also protects the unsigned arithmetic: with place at 0, place - 1 would wrap round to
  // the largest DWORD.
  if (place > startInd) qsortConf(localMap, array, startInd, place - 1, attrib, greater);
  if (place < endInd) qsortConf(localMap, array, place + 1, endInd, attrib, greater);
}

// Recursion goes one level deeper for each run of equal keys and ends at runs of one. Among
// configurations 1, 2, 5 and 7, all RGB565, depth puts 1 and 2 ahead of 5 and 7, the alpha mask
// size puts 1 before 2, and the id puts 5 before 7.
void sortConfigs(const EGLLocalConfig* localMap, DWORD* array, DWORD startInd, DWORD endInd, DWORD sortBy) {
  log_printf(2, "Sorting by attribute 0x%04x", sortBy);
  log_printf(2, "Index %d to %d", startInd, endInd);
  if (startInd >= endInd) return;
  // Ids are distinct, so the last level leaves runs of one and this limit is not reached in a
  // normal sort.
  if (sortBy > LAST_SORT_LEVEL) {
    log_printf(1, "Configs cannot be sorted by this attribute");
    return;
  }
  Comparator greater = sortBy == COLOUR_BITS_LEVEL ? &colComp : &genComp;
  DWORD key = static_cast<DWORD>(configSortingOrder[sortBy]);
  qsortConf(localMap, array, startInd, endInd, key, greater);
  DWORD runStart = startInd;
  for (DWORD i = startInd; i <= endInd; ++i) {
    // The range is ascending now, so a greater key marks the start of a new run. With depths 0, 0,
    // 16, 16 the run 0 to 1 is sorted when i is 2, and runStart becomes 2.
    if (greater(localMap, array[i], array[runStart], key)) {
      if (i - runStart >= 2) sortConfigs(localMap, array, runStart, i - 1, sortBy + 1);
      runStart = i;
    }
  }
  // The last run has no greater key after it to close it, so it is handled here; in the example
  // above that is 2 to 3.
  if (endInd - runStart + 1 >= 2) sortConfigs(localMap, array, runStart, endInd, sortBy + 1);
}

// The handle is the id itself in pointer form, not an address, and must not be dereferenced.
EGLint config_id(EGLConfig config) { return static_cast<EGLint>(reinterpret_cast<uintptr_t>(config)); }

// The attributes that the front layer answers itself for a back-end configuration.
bool answered_by_front_layer(EGLint attribute) {
  switch (attribute) {
    case EGL_SURFACE_TYPE: case EGL_CONFIG_ID: case EGL_LEVEL: case EGL_NATIVE_RENDERABLE:
    case EGL_BIND_TO_TEXTURE_RGB: case EGL_BIND_TO_TEXTURE_RGBA: case EGL_RENDERABLE_TYPE:
      return true;
    default:
      return false;
  }
}

}  // namespace

const EGLConfigDescriptor eglConfigDescriptors[TOTAL_NUMBER_OF_CONFIGS] = {
    DESCRIPTORS[0], DESCRIPTORS[1], DESCRIPTORS[2], DESCRIPTORS[3], DESCRIPTORS[4],
    DESCRIPTORS[5], DESCRIPTORS[6], DESCRIPTORS[7], DESCRIPTORS[8], DESCRIPTORS[9],
};
const char eglConfigName[] = "Native, OpenVG, OpenGL ES";

// Guards the rule that configuration id n sits at index n - 1, on which the lookups by id depend.
void check_config_ids(const EGLConfigDescriptor* table) {
  for (int n = 0; n < TOTAL_NUMBER_OF_CONFIGS; ++n) {
    if (table[n].value(EGL_CONFIG_ID) != n + 1) {
      log_printf(1, "Please check the EGL Config ID for Config %d", n + 1);
      kdCatfailNdk("Inconsistent EGL Config IDs");
    }
  }
}

// With null configs this just counts the configurations that serve the display; otherwise it
// writes handles in id order, up to config_size.
EGLBoolean eglGetConfigs(EGLDisplay dpy, EGLConfig* configs, EGLint config_size, EGLint* num_config) {
  egl_set_error(EGL_SUCCESS);
  if (num_config == nullptr) {
    log_printf(1, "eglGetConfigs : num_config is NULL");
    egl_set_error(EGL_BAD_PARAMETER);
    return EGL_FALSE;
  }
  EGLDisplayContext* d = checked_display(dpy, "eglGetConfigs");
  if (d == nullptr) return EGL_FALSE;
  *num_config = 0;
  if (configs != nullptr && config_size <= 0) return EGL_TRUE;
  for (EGLint id = 1; id <= TOTAL_NUMBER_OF_CONFIGS; ++id) {
    if (!eglConfigDescriptors[id - 1].serves(d->id)) continue;
    log_printf(2, "Selecting config %d for display %d", id, d->id);
    if (configs != nullptr) configs[*num_config] = config_handle(id);
    ++*num_config;
    // Tested after the write, which is sound because the early return above leaves config_size at
    // 1 or more here.
    if (configs != nullptr && *num_config == config_size) break;
  }
  return EGL_TRUE;
}

// Finding nothing is a success with a count of 0; EGL_FALSE is kept for bad arguments and a
// refused display.
EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs, EGLint config_size,
                           EGLint* num_config) {
  egl_set_error(EGL_SUCCESS);
  if (num_config == nullptr) {
    egl_set_error(EGL_BAD_PARAMETER);
    return EGL_FALSE;
  }
  EGLDisplayContext* d = checked_display(dpy, "eglChooseConfig");
  if (d == nullptr) return EGL_FALSE;
  log_printf(2, "eglChooseConfig is trying to match attribute list to our own config");
  *num_config = 0;
  EGLConfigContext request;
  for (int i = 0; i < EGL_NUM_OF_CONFIG_ATTRIBUTES; ++i) request.values[i] = MATCHING[i].start;
  // The list is pairs of attribute and value ended by EGL_NONE, and a null list counts as empty.
  // If an attribute appears twice, the later value wins.
  for (const EGLint* a = attrib_list; a != nullptr && a[0] != EGL_NONE; a += 2) {
    // The range test also protects request.values, since CONFIG_ELEMENT turns the attribute into
    // an index. The count stays 0 on this failure.
    if (a[0] < EGL_BUFFER_SIZE || a[0] > EGL_RENDERABLE_TYPE) {
      egl_set_error(EGL_BAD_ATTRIBUTE);
      return EGL_FALSE;
    }
    request.values[CONFIG_ELEMENT(a[0])] = a[1];
  }
  DWORD found[TOTAL_NUMBER_OF_CONFIGS];
  DWORD count = 0;
  for (EGLint id = 1; id <= TOTAL_NUMBER_OF_CONFIGS; ++id) {
    log_printf(2, "Parsing config %d", id);
    const EGLConfigDescriptor& config = eglConfigDescriptors[id - 1];
    if (!config.serves(d->id) || !matches(config, request)) continue;
    log_printf(2, "Found matching EGL config %d", id);
    found[count++] = static_cast<DWORD>(id);
  }
  // Must come before the sort: count is unsigned, and count - 1 would wrap round.
  if (count == 0) {
    log_printf(2, "No matching configs found");
    return EGL_TRUE;
  }
  sortConfigs(d->vendorConfigMap, found, 0, count - 1, 0);
  log_printf(2, "Configs sorted in the following order");
  for (DWORD i = 0; i < count; ++i) log_printf(2, "Config #%d", found[i]);
  // With null configs the full number of matches is reported; otherwise it is cut to the room
  // given, so 8 matches with config_size 3 report 3.
  EGLint reported = static_cast<EGLint>(count);
  if (configs != nullptr) {
    // A negative size asks for nothing.
    reported = config_size < 0 ? 0 : std::min(reported, config_size);
    for (EGLint i = 0; i < reported; ++i) configs[i] = config_handle(static_cast<EGLint>(found[i]));
  }
  *num_config = reported;
  return EGL_TRUE;
}

// The order of the tests decides which error a caller with several bad arguments sees:
// configuration, attribute, display, then the value pointer.
EGLBoolean eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value) {
  EGLDisplayContext* d = checked_display(dpy, "eglGetConfigAttrib");
  if (d == nullptr) return EGL_FALSE;
  const EGLConfigDescriptor* descriptor = config_of(config);
  if (descriptor == nullptr) {
    log_printf(1, "eglGetConfigAttrib : invalid config");
    egl_set_error(EGL_BAD_CONFIG);
    return EGL_FALSE;
  }
  // EGL_PRESERVED_RESOURCES and EGL_NONE lie inside the range and have table slots, but they are
  // not attributes that can be queried.
  if (attribute < EGL_BUFFER_SIZE || attribute > EGL_RENDERABLE_TYPE || attribute == EGL_PRESERVED_RESOURCES ||
      attribute == EGL_NONE) {
    log_printf(1, "eglGetConfigAttrib : egl bad attribute");
    egl_set_error(EGL_BAD_ATTRIBUTE);
    return EGL_FALSE;
  }
  if (!descriptor->serves(d->id)) {
    log_printf(1, "eglGetConfigAttrib : egl bad display");
    egl_set_error(EGL_BAD_DISPLAY);
    return EGL_FALSE;
  }
  if (value == nullptr) {
    log_printf(1, "eglGetConfigAttrib : value is NULL");
    egl_set_error(EGL_BAD_PARAMETER);
    return EGL_FALSE;
  }
  EGLint id = config_id(config);
  log_printf(2, "Getting attribute 0x%04x for config %d", attribute, id);
  const EGLLocalConfig& local = d->vendorConfigMap[id - 1];
  // The table answers when there is no back-end configuration, and also for the attributes the
  // front layer keeps to itself; eglCreateContext relies on this when it reads
  // EGL_RENDERABLE_TYPE.
  if (!local.vendorConfigAvail || answered_by_front_layer(attribute)) {
    *value = descriptor->value(attribute);
    return EGL_TRUE;
  }
  log_printf(2, "Vndr eglGetConfigAttrib");
  // Uses the back end's own display and configuration handles, as the front layer's mean nothing
  // outside this table.
  EGLBoolean result = eglVendor.eglGetConfigAttribVndr(d->vendorDisplay, local.vendorConfig, attribute, value);
  take_vendor_error();
  return result;
}

}  // namespace ndk
