// The host's embedded Python interpreter.
#include "MHostPython.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Starts the embedded interpreter on first use, evaluates statements in it and converts text both
// ways. addModule only records a module; start installs maya and the recorded ones, so a module
// must be added before start. evaluate calls start itself and returns a new reference, or null
// after reporting the error. finish clears the flag that makes start do nothing, so a later start
// installs the modules again.
std::vector<std::pair<std::string, MHostPython::ModuleInit>>& addedModules()
{
    static std::vector<std::pair<std::string, MHostPython::ModuleInit>> modules;
    return modules;
}

int errors = 0;
bool modulesInstalled = false;

bool install(const char* name, PyObject* module)
{
    if (!module)
        return false;
    // An entry in sys.modules is what import looks at first. The dictionary takes its own
    // reference, so the one passed in is given up here.
    PyObject* modules = PyImport_GetModuleDict();  // borrowed
    const bool ok = PyDict_SetItemString(modules, name, module) == 0;
    Py_DECREF(module);
    return ok;
}

}  // namespace

void MHostPython::addModule(const char* name, ModuleInit init) { addedModules().emplace_back(name, init); }


bool MHostPython::start()
{
    if (modulesInstalled)
        return true;
    // An interpreter someone else started gets the host's modules too.
    if (!Py_IsInitialized())
        Py_InitializeEx(0);
    if (!Py_IsInitialized()) {
        std::fputs("mayahost: the Python interpreter did not start\n", stderr);
        return false;
    }
    modulesInstalled = true;
    bool ok = install("maya", makeMayaModule());
    // install stands before && so that each module is tried even after one has failed.
    for (const auto& added : addedModules())
        ok = install(added.first.c_str(), added.second()) && ok;
    if (!ok) {
        reportError();
        std::fputs("mayahost: the host's Python modules could not be installed\n", stderr);
    }
    return ok;
}

void MHostPython::finish()
{
    if (Py_IsInitialized())
        Py_FinalizeEx();
    modulesInstalled = false;
}

PyObject* MHostPython::evaluate(const MString& statement)
{
    if (!start())
        return nullptr;
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (!main) {
        reportError();
        return nullptr;
    }
    PyObject* names = PyModule_GetDict(main);  // borrowed

    std::string expression = statement.asChar();
    // An expression may not end in ";", so 1+2; would lose its value 3. Only the copy is cut; the
    // statement form compiles the full text.
    while (!expression.empty() && (expression.back() == ';' || std::isspace(static_cast<unsigned char>(expression.back()))))
        expression.pop_back();
    PyObject* code = Py_CompileString(expression.c_str(), "<host statement>", Py_eval_input);
    if (!code && PyErr_ExceptionMatches(PyExc_SyntaxError)) {
        // Not an expression: run it as statements, which have no value.
        PyErr_Clear();
        code = Py_CompileString(statement.asChar(), "<host statement>", Py_file_input);
    }
    if (!code) {
        reportError();
        return nullptr;
    }
    // The same dictionary serves as globals and locals, so names set by one statement are there
    // for the next.
    PyObject* value = PyEval_EvalCode(code, names, names);
    Py_DECREF(code);
    if (!value)
        reportError();
    return value;
}

void MHostPython::reportError()
{
    // Counted before the check, so a report with no exception set still shows in errorCount.
    ++errors;
    if (!PyErr_Occurred())
        return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value)
        PyException_SetTraceback(value, traceback);
    // PyErr_Display only prints; PyErr_Print would exit on SystemExit.
    PyErr_Display(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyObject* err = PySys_GetObject("stderr");  // borrowed
    if (err) {
        PyObject* flushed = PyObject_CallMethod(err, "flush", nullptr);
        if (flushed)
            Py_DECREF(flushed);
        else
            PyErr_Clear();
    }
}

int MHostPython::errorCount() { return errors; }

PyObject* MHostPython::toPython(const MString& text)
{
    // Bytes that are not UTF-8 survive the round trip: 0xFF becomes U+DCFF here and fromPython
    // turns it back into 0xFF.
    return PyUnicode_DecodeUTF8(text.asChar(), text.length(), "surrogateescape");
}

bool MHostPython::fromPython(PyObject* object, MString& text)
{
    if (PyBytes_Check(object)) {  // bytes are text already, taken as they are
        text = MString(PyBytes_AS_STRING(object), static_cast<int>(PyBytes_GET_SIZE(object)));
        return true;
    }
    // Both branches give a reference of our own, so the release below fits either. str() of an
    // object can raise; the exception is left set for the caller.
    PyObject* str = PyUnicode_Check(object) ? (Py_INCREF(object), object) : PyObject_Str(object);
    if (!str)
        return false;
    PyObject* bytes = PyUnicode_AsEncodedString(str, "utf-8", "surrogateescape");
    Py_DECREF(str);
    if (!bytes)
        return false;
    text = MString(PyBytes_AS_STRING(bytes), static_cast<int>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return true;
}

PyObject* MHostPython::raise(PyObject* type, const MString& message)
{
    // PyErr_SetString decodes strictly: a message that is not UTF-8 would
    // leave the exception without one.
    PyObject* text = toPython(message);
    // When the decoding fails, its own exception is left set, so the null returned still comes
    // with an error.
    if (text) {
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    }
    return nullptr;
}
