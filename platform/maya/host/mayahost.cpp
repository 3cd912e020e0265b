// mayahost: runs a Python script as the host's __main__, with maya.cmds, maya.mel and ri.
#include "MHostPython.h"

#include "MHostPlugins.h"

#include <command_line.h>
#include <maya/MTypes.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef MAYAHOST_WITH_RI
// Both are defined in RiModule.cpp and declared by hand here, so the signatures must be kept in
// step. They exist only in builds with MAYAHOST_WITH_RI.
PyObject* makeRiModule();
void closeRiStreams();
#endif

namespace {

const char* const usage = "usage: mayahost SCRIPT.py [ARGS...]\n";

const char* const description =
    "Runs SCRIPT.py as the host's __main__ in its embedded Python, with sys.argv set to\n"
    "the script and ARGS (options after the script are the script's own) and the\n"
    "script's folder first on sys.path.";

// The exit status paragraph describes what main and exitStatusOfPendingError do; change them
// together.
const char* const footer =
    "Modules:\n"
    "  maya.cmds  the host's commands: createNode(TYPE, name=, parent=), ls(names..., long=,\n"
    "             type=), loadPlugin(PATH_OR_NAME, quiet=), unloadPlugin(NAME), and every\n"
    "             command a loaded plug-in registers; flags are keywords by long or short\n"
    "             name; a failing command raises RuntimeError with the host's message.\n"
    "  maya.mel   eval(\"NAME -flag value object; ...\"): the same commands in command-line\n"
    "             form; returns the last one's result.\n"
    "  ri         the renderer interface writing RIB (Begin, FrameBegin, WorldBegin,\n"
    "             AttributeBegin, Translate, ArchiveRecord, ...); a renderer error raises\n"
    "             RuntimeError. A stream left open is ended at exit, with a warning.\n"
    "Plug-ins: loadPlugin opens a path containing \"/\" as given; a bare name is looked\n"
    "for, as given and with \".so\", in each folder of MAYA_PLUG_IN_PATH (separated by\n"
    "\":\"). Plug-ins still loaded at exit are unloaded, last loaded first.\n"
    "Exit status: 0 when the script ends; sys.exit(N) gives N (a text gives 1, printed);\n"
    "1 when the script raises, cannot be read, or a Python error happened during the run\n"
    "(a hook the host called for a plug-in that raised), or standard output failed;\n"
    "2 bad usage.";

// A SystemExit's status as the Python interpreter would exit with it; other
// exceptions are reported and give 1.
int exitStatusOfPendingError()
{
    // Needs a pending Python exception. Every path below leaves the error indicator clear.
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        MHostPython::reportError();
        return 1;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the indicator and hands over three references, released at the end. The
    // value may not be an exception instance yet; normalizing makes it one, so that its "code"
    // attribute can be read.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    int status = 0;
    PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
    if (!code) {
        PyErr_Clear();
    } else if (code == Py_None) {
        status = 0;
    } else if (PyLong_Check(code)) {
        // sys.exit(3) gives 3. Python's bool is a kind of int, so sys.exit(True) gives 1.
        status = static_cast<int>(PyLong_AsLong(code));
    } else {
        // Any other object is treated as a message: sys.exit("no camera") prints the text on
        // standard error and gives 1.
        MString text;
        if (MHostPython::fromPython(code, text))
            std::fprintf(stderr, "%s\n", text.asChar());
        // The conversion to text may itself have failed and left an error behind.
        PyErr_Clear();
        status = 1;
    }
    Py_XDECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return status;
}

// Sets sys.argv with the script itself as the first element. False means that a Python exception
// is pending, which main reports.
bool setArgv(const std::vector<std::string>& args)
{
    PyObject* list = PyList_New(0);
    if (!list)
        return false;
    for (const std::string& text : args) {
        // Decodes as Python does for its own command line, so a path with bytes that are invalid
        // in the locale's encoding still survives the round trip.
        PyObject* arg = PyUnicode_DecodeFSDefault(text.c_str());
        if (!arg || PyList_Append(list, arg) < 0) {
            Py_XDECREF(arg);
            Py_DECREF(list);
            return false;
        }
        // The list holds its own reference after the append, so this one is released on success
        // too.
        Py_DECREF(arg);
    }
    const bool ok = PySys_SetObject("argv", list) == 0;
    Py_DECREF(list);
    return ok;
}

// As the Python interpreter does: the script's folder comes first on sys.path.
bool prependScriptFolder(const std::string& script)
{
    // "scenes/run.py" puts "scenes" first on the path. "run.py" has no slash and gives an empty
    // entry, which Python reads as the current directory.
    const size_t slash = script.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : script.substr(0, slash);
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
    const bool ok = path && entry && PyList_Insert(path, 0, entry) == 0;
    Py_XDECREF(entry);
    return ok;
}

// Runs the text as the body of __main__ and returns the exit status. Each failure, from compiling
// to an uncaught exception, goes through exitStatusOfPendingError, so sys.exit at any depth is
// handled in one place.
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
    // The script's name is passed along so that syntax errors and tracebacks point to the file.
    PyObject* code = Py_CompileString(source.c_str(), script.c_str(), Py_file_input);
    if (!code)
        return exitStatusOfPendingError();
    // One dictionary serves as both globals and locals, as for any module body. With two,
    // functions in the script could not see names assigned at its top level.
    PyObject* result = PyEval_EvalCode(code, names, names);
    Py_DECREF(code);
    if (!result)
        return exitStatusOfPendingError();
    Py_DECREF(result);
    return 0;
}

}  // namespace

// Parses mayahost's own options, which stand before the script; the script and what follows it
// are left in `scriptArgs`. -1 when the script is to run, otherwise the exit status.
int parseCommandLine(int argc, char** argv, std::vector<std::string>& scriptArgs)
{
    CLI::App app{description, "mayahost"};
    app.set_version_flag("--version", std::string("mayahost ") + MOTEFALL_VERSION + " (host API " +
                                          std::to_string(MAYA_API_VERSION) + ")");
    app.footer(footer);
    // Everything from the first word that is not mayahost's own belongs to the script.
    app.prefix_command();
    const int parsed = motefall_cli::parse(app, argc, argv, "mayahost", usage);
    // Zero or more means the run ends here, with that value as the exit status.
    if (parsed >= 0)
        return parsed;
    scriptArgs = app.remaining();
    // Only a leading separator is dropped; a later "--" belongs to the script's own arguments.
    if (!scriptArgs.empty() && scriptArgs[0] == "--")
        scriptArgs.erase(scriptArgs.begin());
    if (scriptArgs.empty())
        return motefall_cli::badUsage("mayahost", "a script is required", usage);
    // Parsing leaves unrecognized words in place, so a mistyped option would otherwise be opened
    // as a script. A lone "-" is let through and treated as a file name.
    if (scriptArgs[0].size() > 1 && scriptArgs[0][0] == '-')
        return motefall_cli::badUsage("mayahost", "unknown option " + scriptArgs[0], usage);
    return -1;
}

int main(int argc, char** argv)
{
    std::vector<std::string> scriptArgs;
    const int parsed = parseCommandLine(argc, argv, scriptArgs);
    if (parsed >= 0)
        return parsed;
    const std::string script = scriptArgs[0];
    // The script is read before Python starts, so an unreadable file ends the run with nothing to
    // shut down.
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mayahost: %s: cannot read the script: %s\n", script.c_str(), std::strerror(errno));
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

#ifdef MAYAHOST_WITH_RI
    // Must come before start(): Python accepts additional built-in modules only until it is
    // initialized.
    MHostPython::addModule("ri", makeRiModule);
#endif
    if (!MHostPython::start())
        return 1;
    // Stays 1 if sys.argv or sys.path cannot be set up, in which case the script is not run.
    int status = 1;
    if (!setArgv(scriptArgs) || !prependScriptFolder(script))
        MHostPython::reportError();
    else
        status = runScript(script, source);
#ifdef MAYAHOST_WITH_RI
    // Ends open streams while the plug-ins are still loaded and Python is still running.
    closeRiStreams();
#endif
    // Unloading comes before the error count is read, so Python errors that plug-ins cause while
    // unloading are included.
    MHostPlugins::instance().unloadAll();
    const int errors = MHostPython::errorCount();
    // Only a successful status is replaced; a script that called sys.exit(3) keeps its 3.
    if (status == 0 && errors > 0) {
        std::fprintf(stderr, "mayahost: %s: %d Python error%s during the run\n", script.c_str(), errors,
                     errors == 1 ? "" : "s");
        status = 1;
    }
    MHostPython::finish();
    // Checked after Python has shut down, so that output written up to then is covered. fflush
    // reports a failure of the final write, while ferror also catches an earlier one. A failure
    // here overrides any status the script chose.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "mayahost: writing standard output failed\n");
        status = 1;
    }
    return status;
}
