// The host's embedded Python interpreter: start-up, statements in __main__, error reports.
#ifndef MAYA_MHOSTPYTHON_H
#define MAYA_MHOSTPYTHON_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <maya/MString.h>

// Everything runs on the host's thread, which holds the interpreter lock
// from start() to finish().
class MHostPython {
public:
    typedef PyObject* (*ModuleInit)();

    // Adds a module to those made at start-up; call before start().
    static void addModule(const char* name, ModuleInit init);
    // Starts the interpreter unless it runs already, and once installs maya, maya.cmds, maya.mel and
    // the added modules in sys.modules. False, with a message, when it fails.
    static bool start();
    // Unloads nothing; finalises the interpreter.
    static void finish();

    // Runs a statement in __main__'s namespace: the value of an expression (a
    // trailing ";" accepted), None for other statements. On an exception,
    // reports it and returns null.
    static PyObject* evaluate(const MString& statement);

    // Prints the pending exception with its traceback (a SystemExit too, which
    // exits nothing here) and counts it.
    static void reportError();
    // Exceptions reported since start-up: a host script fails when there were any.
    static int errorCount();

    // Text conversions that keep every byte (UTF-8 with surrogate escapes).
    static PyObject* toPython(const MString& text);
    // Bytes as they are, str() of anything else.
    static bool fromPython(PyObject* object, MString& text);
    // Sets an exception of `type` whose message is `message`, every byte kept
    // (a name that is not UTF-8 included); returns null for the caller to return.
    static PyObject* raise(PyObject* type, const MString& message);
};

// The maya package with its cmds and mel modules (MHostPythonModules.cpp).
PyObject* makeMayaModule();

#endif
