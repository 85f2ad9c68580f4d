// The engine's 96 entry points (87 OpenVG 1.1, 9 VGU 1.1), in the order of
// slots 99 to 194 of the u2r thunk table. Each that works on a context first
// finds the calling thread's context and drawing surface (vge::current) and
// does nothing without them.
#pragma once

#include "common/inc_pub/openvg.h"
#include "common/inc_pub/vgu.h"

namespace ndk {

// Declares the calls an application uses to build paths, paints, images, masks and fonts and to
// draw with them. Objects are named by handles, and drawing calls combine them with state held in
// the current context, such as matrices, paints and scissoring. A filled shape usually takes
// creating a path, appending segments, creating and setting a paint, then drawing. The vg calls
// record errors in the context for vgGetError to fetch, while the vgu calls return their own code.
VGErrorCode vgGetError();
void vgFlush();
void vgFinish();
void vgSetf(VGParamType type, VGfloat value);
void vgSeti(VGParamType type, VGint value);
// count is the number of values, not of groups: two scissor rectangles of four values each need a
// count of 8.
void vgSetfv(VGParamType type, VGint count, const VGfloat* values);
void vgSetiv(VGParamType type, VGint count, const VGint* values);
VGfloat vgGetf(VGParamType type);
VGint vgGeti(VGParamType type);
// Ask this before a vector get, to size the buffer; a count above the result is an error.
VGint vgGetVectorSize(VGParamType type);
void vgGetfv(VGParamType type, VGint count, VGfloat* values);
void vgGetiv(VGParamType type, VGint count, VGint* values);
void vgSetParameterf(VGHandle object, VGint paramType, VGfloat value);
void vgSetParameteri(VGHandle object, VGint paramType, VGint value);
void vgSetParameterfv(VGHandle object, VGint paramType, VGint count, const VGfloat* values);
void vgSetParameteriv(VGHandle object, VGint paramType, VGint count, const VGint* values);
VGfloat vgGetParameterf(VGHandle object, VGint paramType);
VGint vgGetParameteri(VGHandle object, VGint paramType);
VGint vgGetParameterVectorSize(VGHandle object, VGint paramType);
void vgGetParameterfv(VGHandle object, VGint paramType, VGint count, VGfloat* values);
void vgGetParameteriv(VGHandle object, VGint paramType, VGint count, VGint* values);
void vgLoadIdentity();
// Nine values, column by column, so the translation sits at indices 6 and 7: {1,0,0, 0,1,0, 5,3,1}
// moves by (5, 3). Which matrix is replaced depends on the matrix mode.
void vgLoadMatrix(const VGfloat* m);
void vgGetMatrix(VGfloat* m);
void vgMultMatrix(const VGfloat* m);
// Multiplies on the right, so the transform given last acts on points first: translate by 10, then
// scale by 2, takes x = 3 to 2 * 3 + 10 = 16.
void vgTranslate(VGfloat tx, VGfloat ty);
void vgScale(VGfloat sx, VGfloat sy);
void vgShear(VGfloat shx, VGfloat shy);
// The angle is in degrees.
void vgRotate(VGfloat angle);
// The handle may be an image or a mask layer. It is ignored when the operation clears or fills the
// mask.
void vgMask(VGHandle mask, VGMaskOperation operation, VGint x, VGint y, VGint width, VGint height);
void vgClear(VGint x, VGint y, VGint width, VGint height);
void vgRenderToMask(VGPath path, VGbitfield paintModes, VGMaskOperation operation);
VGMaskLayer vgCreateMaskLayer(VGint width, VGint height);
void vgDestroyMaskLayer(VGMaskLayer maskLayer);
void vgFillMaskLayer(VGMaskLayer maskLayer, VGint x, VGint y, VGint width, VGint height, VGfloat value);
// Copies from the surface's mask into the layer: sx and sy lie in the mask, dx and dy in the
// layer.
void vgCopyMask(VGMaskLayer maskLayer, VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height);
// Each stored coordinate v is read as v * scale + bias: with scale 0.5 and bias 1, a stored 10
// means 6. The capacity hints do not limit the path.
VGPath vgCreatePath(VGint pathFormat, VGPathDatatype datatype, VGfloat scale, VGfloat bias, VGint segmentCapacityHint, VGint coordCapacityHint, VGbitfield capabilities);
void vgClearPath(VGPath path, VGbitfield capabilities);
void vgDestroyPath(VGPath path);
// Capabilities can only be taken away here; vgClearPath is the call that grants a new set, at the
// price of the path's contents.
void vgRemovePathCapabilities(VGPath path, VGbitfield capabilities);
VGbitfield vgGetPathCapabilities(VGPath path);
void vgAppendPath(VGPath dstPath, VGPath srcPath);
// pathData has no length of its own; the segments decide how much is read. A move and a cubic take
// 2 + 6 = 8 coordinates, 16 bytes in a path of 16-bit values.
void vgAppendPathData(VGPath dstPath, VGint numSegments, const VGubyte* pathSegments, const void* pathData);
// startIndex counts segments, not coordinates, and the segment commands themselves stay unchanged.
void vgModifyPathCoords(VGPath dstPath, VGint startIndex, VGint numSegments, const void* pathData);
void vgTransformPath(VGPath dstPath, VGPath srcPath);
// Returns false when the segments of the two paths do not match. An amount outside 0 to 1
// extrapolates.
VGboolean vgInterpolatePath(VGPath dstPath, VGPath startPath, VGPath endPath, VGfloat amount);
VGfloat vgPathLength(VGPath path, VGint startSegment, VGint numSegments);
void vgPointAlongPath(VGPath path, VGint startSegment, VGint numSegments, VGfloat distance, VGfloat* x, VGfloat* y, VGfloat* tangentX, VGfloat* tangentY);
// An empty path gives a width and height of -1, so test for that before using the box.
void vgPathBounds(VGPath path, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height);
void vgPathTransformedBounds(VGPath path, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height);
void vgDrawPath(VGPath path, VGbitfield paintModes);
VGPaint vgCreatePaint();
void vgDestroyPaint(VGPaint paint);
// An invalid handle as paint brings back the default paint.
void vgSetPaint(VGPaint paint, VGbitfield paintModes);
VGPaint vgGetPaint(VGPaintMode paintMode);
// Red is the top byte and alpha the lowest, not premultiplied: 0xFF000080 is full red at about
// half alpha (128/255).
void vgSetColor(VGPaint paint, VGuint rgba);
VGuint vgGetColor(VGPaint paint);
void vgPaintPattern(VGPaint paint, VGImage pattern);
VGImage vgCreateImage(VGImageFormat format, VGint width, VGint height, VGbitfield allowedQuality);
void vgDestroyImage(VGImage image);
void vgClearImage(VGImage image, VGint x, VGint y, VGint width, VGint height);
// data points to the bottom row of the image. A negative dataStride therefore lets a bitmap stored
// top row first be passed by its last row.
void vgImageSubData(VGImage image, const void* data, VGint dataStride, VGImageFormat dataFormat, VGint x, VGint y, VGint width, VGint height);
void vgGetImageSubData(VGImage image, void* data, VGint dataStride, VGImageFormat dataFormat, VGint x, VGint y, VGint width, VGint height);
// The child shares its pixels with the parent, so drawing into one shows in the other.
VGImage vgChildImage(VGImage parent, VGint x, VGint y, VGint width, VGint height);
VGImage vgGetParent(VGImage image);
void vgCopyImage(VGImage dst, VGint dx, VGint dy, VGImage src, VGint sx, VGint sy, VGint width, VGint height, VGboolean dither);
void vgDrawImage(VGImage image);
// Places pixels directly in surface coordinates; vgDrawImage is the call that applies the image
// matrix.
void vgSetPixels(VGint dx, VGint dy, VGImage src, VGint sx, VGint sy, VGint width, VGint height);
void vgWritePixels(const void* data, VGint dataStride, VGImageFormat dataFormat, VGint dx, VGint dy, VGint width, VGint height);
void vgGetPixels(VGImage dst, VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height);
void vgReadPixels(void* data, VGint dataStride, VGImageFormat dataFormat, VGint sx, VGint sy, VGint width, VGint height);
void vgCopyPixels(VGint dx, VGint dy, VGint sx, VGint sy, VGint width, VGint height);
VGFont vgCreateFont(VGint glyphCapacityHint);
void vgDestroyFont(VGFont font);
// An invalid path handle defines a glyph without a shape, such as a space, which still advances by
// its escapement.
void vgSetGlyphToPath(VGFont font, VGuint glyphIndex, VGPath path, VGboolean isHinted, const VGfloat glyphOrigin[2], const VGfloat escapement[2]);
void vgSetGlyphToImage(VGFont font, VGuint glyphIndex, VGImage image, const VGfloat glyphOrigin[2], const VGfloat escapement[2]);
void vgClearGlyph(VGFont font, VGuint glyphIndex);
void vgDrawGlyph(VGFont font, VGuint glyphIndex, VGbitfield paintModes, VGboolean allowAutoHinting);
// Adjustments add to each escapement: three glyphs of 10 with -1 each move the origin by 27.
// Either array may be null.
void vgDrawGlyphs(VGFont font, VGint glyphCount, const VGuint* glyphIndices, const VGfloat* adjustments_x, const VGfloat* adjustments_y, VGbitfield paintModes, VGboolean allowAutoHinting);
void vgColorMatrix(VGImage dst, VGImage src, const VGfloat* matrix);
void vgConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX, VGint shiftY, const VGshort* kernel, VGfloat scale, VGfloat bias, VGTilingMode tilingMode);
// Two short kernels stand in for a full one: a 5 by 5 filter needs 10 values instead of 25.
void vgSeparableConvolve(VGImage dst, VGImage src, VGint kernelWidth, VGint kernelHeight, VGint shiftX, VGint shiftY, const VGshort* kernelX, const VGshort* kernelY, VGfloat scale, VGfloat bias, VGTilingMode tilingMode);
void vgGaussianBlur(VGImage dst, VGImage src, VGfloat stdDeviationX, VGfloat stdDeviationY, VGTilingMode tilingMode);
// Each table is indexed by an 8-bit channel value, so it must hold 256 entries.
void vgLookup(VGImage dst, VGImage src, const VGubyte* redLUT, const VGubyte* greenLUT, const VGubyte* blueLUT, const VGubyte* alphaLUT, VGboolean outputLinear, VGboolean outputPremultiplied);
void vgLookupSingle(VGImage dst, VGImage src, const VGuint* lookupTable, VGImageChannel sourceChannel, VGboolean outputLinear, VGboolean outputPremultiplied);
VGHardwareQueryResult vgHardwareQuery(VGHardwareQueryType key, VGint setting);
const VGubyte* vgGetString(VGStringID name);
// Adds to the path rather than replacing it. cx and cy are the centre, whereas vguRect takes a
// corner.
VGUErrorCode vguEllipse(VGPath path, VGfloat cx, VGfloat cy, VGfloat width, VGfloat height);
VGUErrorCode vguArc(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height, VGfloat startAngle, VGfloat angleExtent, VGUArcType arcType);
VGUErrorCode vguLine(VGPath path, VGfloat x0, VGfloat y0, VGfloat x1, VGfloat y1);
// count is in points, so the array holds 2 * count floats.
VGUErrorCode vguPolygon(VGPath path, const VGfloat* points, VGint count, VGboolean closed);
VGUErrorCode vguRect(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height);
VGUErrorCode vguRoundRect(VGPath path, VGfloat x, VGfloat y, VGfloat width, VGfloat height, VGfloat arcWidth, VGfloat arcHeight);
VGUErrorCode vguComputeWarpQuadToSquare(VGfloat sx0, VGfloat sy0, VGfloat sx1, VGfloat sy1, VGfloat sx2, VGfloat sy2, VGfloat sx3, VGfloat sy3, VGfloat* matrix);
VGUErrorCode vguComputeWarpSquareToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2, VGfloat dy2, VGfloat dx3, VGfloat dy3, VGfloat* matrix);
// Destination corners come before source corners. Corners run bottom left, bottom right, top left,
// top right, not around the edge.
VGUErrorCode vguComputeWarpQuadToQuad(VGfloat dx0, VGfloat dy0, VGfloat dx1, VGfloat dy1, VGfloat dx2, VGfloat dy2, VGfloat dx3, VGfloat dy3, VGfloat sx0, VGfloat sy0, VGfloat sx1, VGfloat sy1, VGfloat sx2, VGfloat sy2, VGfloat sx3, VGfloat sy3, VGfloat* matrix);

}  // namespace ndk
