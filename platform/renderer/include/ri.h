/* RenderMan Interface 3.2 bindings of the motefall renderer stand-in.
 * The calls write ASCII RIB (gzip when the output name ends in ".gz"). */
#ifndef RI_H
#define RI_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(RI_BUILDING)
#  define RI_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#  define RI_EXPORT __declspec(dllimport)
#elif defined(__GNUC__)
#  define RI_EXPORT __attribute__((visibility("default")))
#else
#  define RI_EXPORT
#endif

typedef short RtBoolean;
typedef int RtInt;
typedef float RtFloat;
/* Vendors' headers differ in whether tokens and strings are const: define
 * RI_CONST_TOKENS to compile against the const convention. Both have the same
 * binary interface. */
#if defined(RI_CONST_TOKENS)
typedef const char *RtToken;
#else
typedef char *RtToken;
#endif
typedef RtFloat RtColor[3];
typedef RtFloat RtPoint[3];
typedef RtFloat RtVector[3];
typedef RtFloat RtNormal[3];
typedef RtFloat RtHpoint[4];
typedef RtFloat RtMatrix[4][4];
typedef RtFloat RtBasis[4][4];
typedef RtFloat RtBound[6];
#if defined(RI_CONST_TOKENS)
typedef const char *RtString;
#else
typedef char *RtString;
#endif
typedef void *RtPointer;
typedef void RtVoid;
typedef RtPointer RtObjectHandle;
typedef RtPointer RtLightHandle;
typedef RtPointer RtContextHandle;

typedef RtFloat (*RtFilterFunc)(RtFloat, RtFloat, RtFloat, RtFloat);
typedef RtVoid (*RtErrorHandler)(RtInt code, RtInt severity, char *message);
typedef RtVoid (*RtProcSubdivFunc)(RtPointer data, RtFloat detail);
typedef RtVoid (*RtProcFreeFunc)(RtPointer data);
typedef RtVoid (*RtArchiveCallback)(RtToken type, char *format, ...);

#define RI_FALSE 0
#define RI_TRUE 1
#define RI_INFINITY ((RtFloat)1.0e38)
#define RI_EPSILON ((RtFloat)1.0e-10)
#define RI_NULL ((RtToken)0)

/* Predeclared tokens. */
RI_EXPORT extern RtToken RI_FRAMEBUFFER, RI_FILE;
RI_EXPORT extern RtToken RI_RGB, RI_RGBA, RI_RGBZ, RI_RGBAZ, RI_A, RI_Z, RI_AZ;
RI_EXPORT extern RtToken RI_PERSPECTIVE, RI_ORTHOGRAPHIC;
RI_EXPORT extern RtToken RI_FOV;
RI_EXPORT extern RtToken RI_P, RI_PZ, RI_PW, RI_N, RI_NP, RI_CS, RI_OS, RI_S, RI_T, RI_ST;
RI_EXPORT extern RtToken RI_WIDTH, RI_CONSTANTWIDTH;
RI_EXPORT extern RtToken RI_COMMENT, RI_STRUCTURE, RI_VERBATIM;

/* Errors go through the installed handler; the default prints to stderr. */
RI_EXPORT extern RtErrorHandler RiErrorHandlerDefault;
RI_EXPORT RtVoid RiErrorHandler(RtErrorHandler handler);
RI_EXPORT RtVoid RiErrorIgnore(RtInt code, RtInt severity, char *message);
RI_EXPORT RtVoid RiErrorPrint(RtInt code, RtInt severity, char *message);
RI_EXPORT RtVoid RiErrorAbort(RtInt code, RtInt severity, char *message);

/* Context and structure. RiBegin(RI_NULL) or RiBegin("-") writes to stdout. */
RI_EXPORT RtToken RiDeclare(char *name, char *declaration);
RI_EXPORT RtVoid RiBegin(RtToken name);
RI_EXPORT RtVoid RiEnd(void);
RI_EXPORT RtVoid RiFrameBegin(RtInt frame);
RI_EXPORT RtVoid RiFrameEnd(void);
RI_EXPORT RtVoid RiWorldBegin(void);
RI_EXPORT RtVoid RiWorldEnd(void);
RI_EXPORT RtVoid RiAttributeBegin(void);
RI_EXPORT RtVoid RiAttributeEnd(void);
RI_EXPORT RtVoid RiTransformBegin(void);
RI_EXPORT RtVoid RiTransformEnd(void);

/* Camera and options. */
RI_EXPORT RtVoid RiFormat(RtInt xres, RtInt yres, RtFloat aspect);
RI_EXPORT RtVoid RiFrameAspectRatio(RtFloat aspect);
RI_EXPORT RtVoid RiScreenWindow(RtFloat left, RtFloat right, RtFloat bottom, RtFloat top);
RI_EXPORT RtVoid RiClipping(RtFloat hither, RtFloat yon);
RI_EXPORT RtVoid RiProjection(RtToken name, ...);
RI_EXPORT RtVoid RiProjectionV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[]);
RI_EXPORT RtVoid RiDisplay(char *name, RtToken type, RtToken mode, ...);
RI_EXPORT RtVoid RiDisplayV(char *name, RtToken type, RtToken mode, RtInt n, RtToken tokens[], RtPointer parms[]);
RI_EXPORT RtVoid RiShutter(RtFloat open, RtFloat close);
RI_EXPORT RtVoid RiOption(RtToken name, ...);
RI_EXPORT RtVoid RiOptionV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[]);

/* Attributes and transformations. */
RI_EXPORT RtVoid RiAttribute(RtToken name, ...);
RI_EXPORT RtVoid RiAttributeV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[]);
RI_EXPORT RtVoid RiColor(RtColor color);
RI_EXPORT RtVoid RiOpacity(RtColor color);
RI_EXPORT RtVoid RiSurface(RtToken name, ...);
RI_EXPORT RtVoid RiSurfaceV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[]);
RI_EXPORT RtVoid RiIdentity(void);
RI_EXPORT RtVoid RiTransform(RtMatrix transform);
RI_EXPORT RtVoid RiConcatTransform(RtMatrix transform);
RI_EXPORT RtVoid RiTranslate(RtFloat dx, RtFloat dy, RtFloat dz);
RI_EXPORT RtVoid RiRotate(RtFloat angle, RtFloat dx, RtFloat dy, RtFloat dz);
RI_EXPORT RtVoid RiScale(RtFloat sx, RtFloat sy, RtFloat sz);

/* Motion. The block holds as many primitive calls as it has times. */
RI_EXPORT RtVoid RiMotionBegin(RtInt n, ...);
RI_EXPORT RtVoid RiMotionBeginV(RtInt n, RtFloat times[]);
RI_EXPORT RtVoid RiMotionEnd(void);

/* Geometry. All data is copied during the call. */
RI_EXPORT RtVoid RiPoints(RtInt npoints, ...);
RI_EXPORT RtVoid RiPointsV(RtInt npoints, RtInt n, RtToken tokens[], RtPointer parms[]);
RI_EXPORT RtVoid RiSphere(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, ...);
RI_EXPORT RtVoid RiSphereV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, RtToken tokens[], RtPointer parms[]);

/* Procedural primitives. RiProcedural calls subdivfunc at once with RI_INFINITY
 * as the detail, then freefunc; RiProcDelayedReadArchive and RiProcRunProgram
 * are written as Procedural requests instead. RiProcDynamicLoad loads the library
 * named in data[0] from the "searchpath" "procedural" option (":"-separated),
 * the directory of the RIB being read, or the working directory, and runs its
 * ConvertParameters(data[1]), Subdivide and Free with standard output sent to
 * standard error. */
RI_EXPORT RtVoid RiProcedural(RtPointer data, RtBound bound, RtProcSubdivFunc subdivfunc, RtProcFreeFunc freefunc);
RI_EXPORT RtVoid RiProcDelayedReadArchive(RtPointer data, RtFloat detail);
RI_EXPORT RtVoid RiProcRunProgram(RtPointer data, RtFloat detail);
RI_EXPORT RtVoid RiProcDynamicLoad(RtPointer data, RtFloat detail);
RI_EXPORT RtVoid RiProcFree(RtPointer data);

/* Archives. RiArchiveRecord formats like printf; "verbatim" writes the text as it is,
 * "comment" as a "#" comment, "structure" as a "##" comment. */
RI_EXPORT RtVoid RiArchiveRecord(RtToken type, char *format, ...);
RI_EXPORT RtVoid RiReadArchive(RtToken name, RtArchiveCallback callback, ...);
RI_EXPORT RtVoid RiReadArchiveV(RtToken name, RtArchiveCallback callback, RtInt n, RtToken tokens[], RtPointer parms[]);

#ifdef __cplusplus
}
#endif

#endif
