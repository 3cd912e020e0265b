// The ri Python module: renderer interface calls named without their "Ri" prefix;
// an error the renderer reports for a call raises RuntimeError.
#include "MHostPython.h"

#include <ri.h>

#include <cstdio>
#include <string>

namespace {

// The C renderer interface takes non-const strings, so this cast adapts Python's buffers to it. A
// null pointer passes through unchanged, which pyBegin relies on for None.
char* text(const char* value) { return const_cast<char*>(value); }

// An error the renderer reports during a call of this module becomes the
// call's RuntimeError; errors of other callers (a plug-in's records) are
// printed as the renderer's default handler prints them.
// Severity of an error in the RenderMan Interface (RIE_ERROR); ri.h does not name it.
constexpr RtInt errorSeverity = 2;
// True only between beginCall and endCall. It tells onRendererError whether a Python call is there
// to carry the error.
bool inCall = false;
// First error message of the current call. Empty means that no error was captured.
std::string callError;
// Streams ri.Begin opened and ri.End has not closed yet.
int openStreams = 0;

// The interface gives calls no status to return, so errors arrive here while the Ri function is
// still running. The handler only stores the text, and endCall turns it into an exception once the
// renderer has returned.
RtVoid onRendererError(RtInt code, RtInt severity, char* message)
{
    // Lower severities are printed even during a call of this module: severity 1 goes to
    // RiErrorPrint and the Python call still succeeds, while 2 and above make it raise.
    if (!inCall || severity < errorSeverity) {
        RiErrorPrint(code, severity, message);
        return;
    }
    if (callError.empty())
        callError = message ? message : "renderer error";
}

// Call this after the arguments have been parsed. A parse failure returns without endCall, and
// inCall left true would swallow later errors of other callers instead of printing them.
void beginCall()
{
    inCall = true;
    callError.clear();
}

// Ends what beginCall started and supplies the method's return value: a new reference to None, or
// null with RuntimeError set.
PyObject* endCall()
{
    inCall = false;
    if (callError.empty())
        Py_RETURN_NONE;
    // The message has to be taken out before callError is cleared on the next line.
    const MString message(callError.c_str());
    callError.clear();
    return MHostPython::raise(PyExc_RuntimeError, message);
}

// Exactly N numbers; false with a TypeError otherwise.
template <size_t N>
bool floatArgs(PyObject* args, const char* call, RtFloat (&values)[N])
{
    // N comes from the caller's array, so the array's size is the argument count. Translate(1, 2)
    // fills an RtFloat[3] and fails with "Translate() takes 3 numbers (2 given)".
    if (PyTuple_GET_SIZE(args) != static_cast<Py_ssize_t>(N)) {
        PyErr_Format(PyExc_TypeError, "%s() takes %d numbers (%zd given)", call, static_cast<int>(N),
                     PyTuple_GET_SIZE(args));
        return false;
    }
    for (size_t i = 0; i < N; ++i) {
        values[i] = static_cast<RtFloat>(PyFloat_AsDouble(PyTuple_GET_ITEM(args, i)));
        // PyFloat_AsDouble returns -1.0 on failure, which is also a valid number, so only the
        // error indicator tells the two apart.
        if (PyErr_Occurred())
            return false;
    }
    return true;
}

// Calls without arguments.
#define RI_NOARGS(name)                                   \
    PyObject* py##name(PyObject*, PyObject*)              \
    {                                                     \
        beginCall();                                      \
        Ri##name();                                       \
        return endCall();                                 \
    }
// Each line defines one function: FrameEnd gives pyFrameEnd, which calls RiFrameEnd. The name must
// match both the Ri function and its entry in riMethods.
RI_NOARGS(FrameEnd)
RI_NOARGS(WorldBegin)
RI_NOARGS(WorldEnd)
RI_NOARGS(AttributeBegin)
RI_NOARGS(AttributeEnd)
RI_NOARGS(TransformBegin)
RI_NOARGS(TransformEnd)
RI_NOARGS(Identity)
#undef RI_NOARGS

PyObject* pyBegin(PyObject*, PyObject* args)
{
    // Format "z" accepts None as well as a string, so Begin() and Begin(None) both pass a null
    // name.
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "|z:Begin", &name))
        return nullptr;
    beginCall();
    RiBegin(text(name));
    PyObject* done = endCall();
    // Only a Begin without a reported error counts as open; otherwise closeRiStreams would end a
    // stream that never started.
    if (done)
        ++openStreams;
    return done;
}

PyObject* pyEnd(PyObject*, PyObject*)
{
    beginCall();
    RiEnd();
    // The count drops even when RiEnd reports an error, so the same stream is not ended again at
    // exit. The test keeps an End without a Begin from making it negative.
    if (openStreams > 0)
        --openStreams;
    return endCall();
}

PyObject* pyFrameBegin(PyObject*, PyObject* args)
{
    int frame = 0;
    if (!PyArg_ParseTuple(args, "i:FrameBegin", &frame))
        return nullptr;
    beginCall();
    RiFrameBegin(frame);
    return endCall();
}

PyObject* pyFormat(PyObject*, PyObject* args)
{
    int x = 0, y = 0;
    // Format "f" stores a C float, so this variable must be one. It keeps 1.0 when the script
    // leaves the aspect out.
    float aspect = 1.0f;
    if (!PyArg_ParseTuple(args, "ii|f:Format", &x, &y, &aspect))
        return nullptr;
    beginCall();
    RiFormat(x, y, aspect);
    return endCall();
}

PyObject* pyProjection(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"name", "fov", nullptr};
    const char* name = nullptr;
    // Taken as an object so that a missing fov and an explicit None can be treated alike: neither
    // sends the parameter, and the renderer's default applies.
    PyObject* fovObject = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|O:Projection", const_cast<char**>(keywords), &name,
                                     &fovObject))
        return nullptr;
    RtFloat fov = 0.0f;
    const bool withFov = fovObject && fovObject != Py_None;
    if (withFov) {
        fov = static_cast<RtFloat>(PyFloat_AsDouble(fovObject));
        if (PyErr_Occurred())
            return nullptr;
    }
    RtToken tokens[] = {RI_FOV};
    // The list holds the address of the local fov, which stays alive until RiProjectionV returns.
    // Projection("perspective", fov=40) sends one token with a pointer to 40.0; without fov the
    // count is 0 and both lists are null.
    RtPointer parms[] = {&fov};
    beginCall();
    RiProjectionV(text(name), withFov ? 1 : 0, withFov ? tokens : nullptr, withFov ? parms : nullptr);
    return endCall();
}

PyObject* pyDisplay(PyObject*, PyObject* args)
{
    const char *name = nullptr, *type = nullptr, *mode = nullptr;
    if (!PyArg_ParseTuple(args, "sss:Display", &name, &type, &mode))
        return nullptr;
    beginCall();
    // No extra display parameters are offered to scripts, hence the zero count and null lists.
    RiDisplayV(text(name), text(type), text(mode), 0, nullptr, nullptr);
    return endCall();
}

PyObject* pyShutter(PyObject*, PyObject* args)
{
    // The array size makes Shutter take exactly two numbers. The other calls built on floatArgs
    // set their counts the same way.
    RtFloat v[2];
    if (!floatArgs(args, "Shutter", v))
        return nullptr;
    beginCall();
    RiShutter(v[0], v[1]);
    return endCall();
}

PyObject* pyClipping(PyObject*, PyObject* args)
{
    RtFloat v[2];
    if (!floatArgs(args, "Clipping", v))
        return nullptr;
    beginCall();
    RiClipping(v[0], v[1]);
    return endCall();
}

PyObject* pyFrameAspectRatio(PyObject*, PyObject* args)
{
    RtFloat v[1];
    if (!floatArgs(args, "FrameAspectRatio", v))
        return nullptr;
    beginCall();
    RiFrameAspectRatio(v[0]);
    return endCall();
}

PyObject* pyScreenWindow(PyObject*, PyObject* args)
{
    RtFloat v[4];
    if (!floatArgs(args, "ScreenWindow", v))
        return nullptr;
    beginCall();
    RiScreenWindow(v[0], v[1], v[2], v[3]);
    return endCall();
}

PyObject* pyTranslate(PyObject*, PyObject* args)
{
    RtFloat v[3];
    if (!floatArgs(args, "Translate", v))
        return nullptr;
    beginCall();
    RiTranslate(v[0], v[1], v[2]);
    return endCall();
}

PyObject* pyRotate(PyObject*, PyObject* args)
{
    RtFloat v[4];
    if (!floatArgs(args, "Rotate", v))
        return nullptr;
    beginCall();
    RiRotate(v[0], v[1], v[2], v[3]);
    return endCall();
}

PyObject* pyScale(PyObject*, PyObject* args)
{
    RtFloat v[3];
    if (!floatArgs(args, "Scale", v))
        return nullptr;
    beginCall();
    RiScale(v[0], v[1], v[2]);
    return endCall();
}

PyObject* pyColor(PyObject*, PyObject* args)
{
    RtColor color = {0, 0, 0};
    // The parentheses in the format ask for one sequence of three numbers: Color((1, 0, 0)) works,
    // while Color(1, 0, 0) raises TypeError. pyOpacity parses its argument the same way.
    if (!PyArg_ParseTuple(args, "(fff):Color", &color[0], &color[1], &color[2]))
        return nullptr;
    beginCall();
    RiColor(color);
    return endCall();
}

PyObject* pyOpacity(PyObject*, PyObject* args)
{
    RtColor opacity = {1, 1, 1};
    if (!PyArg_ParseTuple(args, "(fff):Opacity", &opacity[0], &opacity[1], &opacity[2]))
        return nullptr;
    beginCall();
    RiOpacity(opacity);
    return endCall();
}

PyObject* pySurface(PyObject*, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s:Surface", &name))
        return nullptr;
    beginCall();
    RiSurfaceV(text(name), 0, nullptr, nullptr);
    return endCall();
}

// The text goes in as the argument of "%s", so "%" in it is written as it is.
PyObject* pyArchiveRecord(PyObject*, PyObject* args)
{
    const char* type = nullptr;
    const char* record = nullptr;
    if (!PyArg_ParseTuple(args, "ss:ArchiveRecord", &type, &record))
        return nullptr;
    // A writable array, because the format parameter is a non-const char pointer and a string
    // literal does not convert to one.
    char format[] = "%s";
    beginCall();
    RiArchiveRecord(text(type), format, record);
    return endCall();
}

// The cast through a plain function pointer lets pyProjection, which takes a third argument for
// keywords, share the table's type. The compiler therefore cannot check signatures here:
// METH_KEYWORDS must be given for three-parameter functions and for no others.
#define RI_METHOD(name, flags, doc) {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py##name)), flags, doc}
PyMethodDef riMethods[] = {
    RI_METHOD(Begin, METH_VARARGS, "Begin(name=None): opens a RIB stream; None or \"-\" is standard output."),
    RI_METHOD(End, METH_NOARGS, "End(): closes the RIB stream."),
    RI_METHOD(FrameBegin, METH_VARARGS, "FrameBegin(frame)"),
    RI_METHOD(FrameEnd, METH_NOARGS, "FrameEnd()"),
    RI_METHOD(WorldBegin, METH_NOARGS, "WorldBegin()"),
    RI_METHOD(WorldEnd, METH_NOARGS, "WorldEnd()"),
    RI_METHOD(AttributeBegin, METH_NOARGS, "AttributeBegin()"),
    RI_METHOD(AttributeEnd, METH_NOARGS, "AttributeEnd()"),
    RI_METHOD(TransformBegin, METH_NOARGS, "TransformBegin()"),
    RI_METHOD(TransformEnd, METH_NOARGS, "TransformEnd()"),
    RI_METHOD(Identity, METH_NOARGS, "Identity()"),
    RI_METHOD(Format, METH_VARARGS, "Format(xres, yres, aspect=1.0)"),
    RI_METHOD(Projection, METH_VARARGS | METH_KEYWORDS, "Projection(name, fov=None)"),
    RI_METHOD(Display, METH_VARARGS, "Display(name, type, mode)"),
    RI_METHOD(Shutter, METH_VARARGS, "Shutter(open, close)"),
    RI_METHOD(Clipping, METH_VARARGS, "Clipping(hither, yon)"),
    RI_METHOD(FrameAspectRatio, METH_VARARGS, "FrameAspectRatio(aspect)"),
    RI_METHOD(ScreenWindow, METH_VARARGS, "ScreenWindow(left, right, bottom, top)"),
    RI_METHOD(Translate, METH_VARARGS, "Translate(dx, dy, dz)"),
    RI_METHOD(Rotate, METH_VARARGS, "Rotate(angle, dx, dy, dz)"),
    RI_METHOD(Scale, METH_VARARGS, "Scale(sx, sy, sz)"),
    RI_METHOD(Color, METH_VARARGS, "Color((r, g, b))"),
    RI_METHOD(Opacity, METH_VARARGS, "Opacity((r, g, b))"),
    RI_METHOD(Surface, METH_VARARGS, "Surface(name)"),
    RI_METHOD(ArchiveRecord, METH_VARARGS, "ArchiveRecord(type, text): type \"verbatim\", \"comment\" or \"structure\"."),
    {nullptr, nullptr, 0, nullptr}};
#undef RI_METHOD

// The size of -1 says that the module keeps its state in globals, here inCall, callError and
// openStreams, so it does not support several interpreters in one process. Python keeps a pointer
// to this definition, so it must have static lifetime.
PyModuleDef riDef = {PyModuleDef_HEAD_INIT, "ri", "Renderer interface calls for export scripts.", -1,
                     riMethods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// A script that ends without ri.End would lose what the renderer still buffers.
void closeRiStreams()
{
    // A script that used no stream, or closed each one, gets neither a warning nor an extra RiEnd.
    if (openStreams == 0)
        return;
    std::fputs("mayahost: a RIB stream opened with ri.Begin was not ended; ended at exit\n", stderr);
    while (openStreams > 0) {
        // Called without beginCall: no Python call is left to raise in, so an error reported here
        // is printed by onRendererError.
        RiEnd();
        --openStreams;
    }
}

// The error handler is set when the module is created, before a script can reach any of its calls.
// It applies to the whole process, which is why onRendererError must also serve callers outside
// this module.
PyObject* makeRiModule()
{
    RiErrorHandler(onRendererError);
    return PyModule_Create(&riDef);
}
