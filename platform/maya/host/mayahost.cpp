// mayahost: runs a Python script as the host's __main__, with maya.cmds, maya.mel and ri.
#include "MHostPython.h"

#include "MHostPlugins.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#ifdef MAYAHOST_WITH_RI
PyObject* makeRiModule();
void closeRiStreams();
#endif

namespace {

const char* const usage = "usage: mayahost SCRIPT.py [ARGS...]\n";

// A SystemExit's status as the Python interpreter would exit with it; other
// exceptions are reported and give 1.
int exitStatusOfPendingError()
{
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        MHostPython::reportError();
        return 1;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    int status = 0;
    PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
    if (!code) {
        PyErr_Clear();
    } else if (code == Py_None) {
        status = 0;
    } else if (PyLong_Check(code)) {
        status = static_cast<int>(PyLong_AsLong(code));
    } else {
        MString text;
        if (MHostPython::fromPython(code, text))
            std::fprintf(stderr, "%s\n", text.asChar());
        PyErr_Clear();
        status = 1;
    }
    Py_XDECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return status;
}

bool setArgv(int argc, char** argv)
{
    PyObject* list = PyList_New(0);
    if (!list)
        return false;
    for (int i = 1; i < argc; ++i) {
        PyObject* arg = PyUnicode_DecodeFSDefault(argv[i]);
        if (!arg || PyList_Append(list, arg) < 0) {
            Py_XDECREF(arg);
            Py_DECREF(list);
            return false;
        }
        Py_DECREF(arg);
    }
    const bool ok = PySys_SetObject("argv", list) == 0;
    Py_DECREF(list);
    return ok;
}

// As the Python interpreter does: the script's folder comes first on sys.path.
bool prependScriptFolder(const std::string& script)
{
    const size_t slash = script.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : script.substr(0, slash);
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
    const bool ok = path && entry && PyList_Insert(path, 0, entry) == 0;
    Py_XDECREF(entry);
    return ok;
}

int runScript(const std::string& script, const std::string& source)
{
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (!main)
        return exitStatusOfPendingError();
    PyObject* names = PyModule_GetDict(main);  // borrowed
    PyObject* file = PyUnicode_DecodeFSDefault(script.c_str());
    if (!file || PyDict_SetItemString(names, "__file__", file) < 0) {
        Py_XDECREF(file);
        return exitStatusOfPendingError();
    }
    Py_DECREF(file);
    PyObject* code = Py_CompileString(source.c_str(), script.c_str(), Py_file_input);
    if (!code)
        return exitStatusOfPendingError();
    PyObject* result = PyEval_EvalCode(code, names, names);
    Py_DECREF(code);
    if (!result)
        return exitStatusOfPendingError();
    Py_DECREF(result);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string script = argv[1];
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mayahost: %s: cannot read the script: %s\n", script.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

#ifdef MAYAHOST_WITH_RI
    MHostPython::addModule("ri", makeRiModule);
#endif
    if (!MHostPython::start())
        return 1;
    int status = 1;
    if (!setArgv(argc, argv) || !prependScriptFolder(script))
        MHostPython::reportError();
    else
        status = runScript(script, source);
#ifdef MAYAHOST_WITH_RI
    closeRiStreams();
#endif
    MHostPlugins::instance().unloadAll();
    const int errors = MHostPython::errorCount();
    if (status == 0 && errors > 0) {
        std::fprintf(stderr, "mayahost: %s: %d Python error%s during the run\n", script.c_str(), errors,
                     errors == 1 ? "" : "s");
        status = 1;
    }
    MHostPython::finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "mayahost: writing standard output failed\n");
        status = 1;
    }
    return status;
}
