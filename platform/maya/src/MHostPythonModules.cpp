// The host's Python modules: maya.cmds (every command as a function) and maya.mel (eval).
#include "MHostPython.h"

#include "MHostCommands.h"

#include <string>

namespace {

// The words one Python value stands for on a command line.
bool appendWords(PyObject* value, MArgList& args)
{
    // Lists and tuples are flattened recursively, so [1, [2, 3]] adds the words 1, 2 and 3, and an
    // empty list adds none. The items are borrowed from the sequence, so only the sequence itself
    // is released.
    if (PyList_Check(value) || PyTuple_Check(value)) {
        PyObject* items = PySequence_Fast(value, "");
        if (!items)
            return false;
        bool ok = true;
        for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(items); ++i)
            ok = appendWords(PySequence_Fast_GET_ITEM(items, i), args);
        Py_DECREF(items);
        return ok;
    }
    // This test must come before the general case: str() of a bool gives "True" or "False", while
    // the command line gets lower-case words.
    if (PyBool_Check(value)) {
        args.addArg(MString(value == Py_True ? "true" : "false"));
        return true;
    }
    if (PyFloat_Check(value)) {
        PyObject* repr = PyObject_Repr(value);  // shortest text that reads back exactly
        if (!repr)
            return false;
        MString text;
        const bool ok = MHostPython::fromPython(repr, text);
        Py_DECREF(repr);
        if (ok)
            args.addArg(text);
        return ok;
    }
    // Integers, strings and other objects end up here as one word each. A string with spaces in it
    // stays a single word.
    MString text;
    if (!MHostPython::fromPython(value, text))
        return false;
    args.addArg(text);
    return true;
}

// Gives the caller a new reference, or null with an exception set when a conversion fails.
PyObject* toPython(const MHostResult& result)
{
    switch (result.kind()) {
    case MHostResult::kNone: Py_RETURN_NONE;
    case MHostResult::kBool: return PyBool_FromLong(result.asBool());
    case MHostResult::kInt: return PyLong_FromLong(result.asInt());
    case MHostResult::kDouble: return PyFloat_FromDouble(result.asDouble());
    case MHostResult::kString: return MHostPython::toPython(result.asString());
    case MHostResult::kStringArray: {
        const MStringArray& array = result.asStringArray();
        PyObject* list = PyList_New(array.length());
        // When PyList_New fails, the null list skips the loop and is returned with its exception
        // pending.
        for (unsigned int i = 0; list && i < array.length(); ++i) {
            PyObject* item = MHostPython::toPython(array[i]);
            if (!item) {
                // A half-filled list may be released, since its unset slots are null.
                Py_DECREF(list);
                return nullptr;
            }
            // PyList_SET_ITEM takes over the reference to item, so it is not released here.
            PyList_SET_ITEM(list, i, item);
        }
        return list;
    }
    }
    Py_RETURN_NONE;
}

// Puts the command's name before the message unless it is there already. For createNode,
// "createNode: invalid node name" stays as it is, while "No object matches name: x" becomes
// "createNode: No object matches name: x".
PyObject* raiseFailure(const MString& command, const MStatus& status)
{
    MString message = status.errorString();
    const std::string text = message.asChar();
    const std::string prefix = std::string(command.asChar()) + ":";
    if (text.compare(0, prefix.size(), prefix) != 0)
        message = command + ": " + message;
    return MHostPython::raise(PyExc_RuntimeError, message);
}

// cmds.NAME(objects..., flag=value): a true value sets a flag without argument,
// a false one leaves it out; other values become the flag's arguments.
PyObject* callCommand(PyObject* self, PyObject* args, PyObject* kwargs)
{
    // self is no module here but the name string that cmdsGetattr bound to the function object.
    MString name;
    if (!MHostPython::fromPython(self, name))
        return nullptr;
    MSyntax syntax;
    MHostCommands::instance().syntaxOf(name, syntax);

    MArgList words;
    if (kwargs) {
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        Py_ssize_t position = 0;
        // PyDict_Next lends key and value without giving references, so the early returns have
        // nothing to release.
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            MString flag;
            if (!MHostPython::fromPython(key, flag))
                return nullptr;
            const int index = syntax.flagIndex(flag.asChar());
            // The syntax decides when it knows the flag; otherwise the value's type does. An
            // unknown flag given True becomes a bare flag, and given 5 it becomes the flag
            // followed by 5. A known flag that takes an argument gets False as the word "false".
            const bool takesNoArgument = index >= 0 ? syntax.flags()[index].argTypes.empty() : PyBool_Check(value);
            if (takesNoArgument) {
                // PyObject_IsTrue returns -1 when the object's own truth test raises, and that
                // exception is passed on.
                const int set = PyObject_IsTrue(value);
                if (set < 0)
                    return nullptr;
                if (set)
                    words.addArg(MString("-") + flag);
                continue;
            }
            words.addArg(MString("-") + flag);
            if (!appendWords(value, words))
                return nullptr;
        }
    }
    // The positional arguments follow the flags whatever their place in the call: a call with
    // ("a", n="b") yields -n b a. args is a tuple, so appendWords flattens it.
    if (!appendWords(args, words))
        return nullptr;

    MHostResult result;
    const MStatus status = MHostCommands::instance().run(name, words, result);
    // Python reports a SystemError when a function returns a value while an exception is pending.
    // Clearing it leaves the command's status alone to decide between a result and a RuntimeError.
    if (PyErr_Occurred())  // a Python statement inside the command failed and was reported
        PyErr_Clear();
    if (status.error())
        return raiseFailure(name, status);
    return toPython(result);
}

// One definition serves all the command functions, which differ only in their bound name. It must
// outlive them because each function object keeps a pointer to it. METH_KEYWORDS makes Python call
// with three arguments, hence the cast from a different function type.
PyMethodDef commandMethod = {"command", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(callCommand)),
                             METH_VARARGS | METH_KEYWORDS, "Runs a host command."};

// Module-level __getattr__: every registered command is an attribute of cmds.
PyObject* cmdsGetattr(PyObject*, PyObject* nameObject)
{
    MString name;
    if (!MHostPython::fromPython(nameObject, name))
        return nullptr;
    // An unknown name has to raise AttributeError here, at lookup, because hasattr() and getattr()
    // with a default depend on that exception.
    if (!MHostCommands::instance().exists(name)) {
        PyErr_Format(PyExc_AttributeError, "module 'maya.cmds' has no command '%s'", name.asChar());
        return nullptr;
    }
    // The new function object holds its own reference to nameObject and hands it to callCommand as
    // self. Each lookup that reaches this point makes another function object.
    return PyCFunction_New(&commandMethod, nameObject);
}

// Lets dir() list the commands, which are not stored in the module's dictionary.
PyObject* cmdsDir(PyObject*, PyObject*)
{
    PyObject* list = PyList_New(0);
    for (const MString& name : MHostCommands::instance().names()) {
        PyObject* item = MHostPython::toPython(name);
        if (!list || !item || PyList_Append(list, item) < 0) {
            Py_XDECREF(item);
            Py_XDECREF(list);
            return nullptr;
        }
        // PyList_Append took its own reference, so the one from toPython is given up.
        Py_DECREF(item);
    }
    return list;
}

PyObject* melEval(PyObject*, PyObject* args)
{
    PyObject* textObject = nullptr;
    // "U" accepts only a str and lends the reference; the text after the colon names the function
    // in argument errors.
    if (!PyArg_ParseTuple(args, "U:eval", &textObject))
        return nullptr;
    MString line;
    if (!MHostPython::fromPython(textObject, line))
        return nullptr;
    MHostResult result;
    const MStatus status = MHostCommands::instance().runLine(line, result);
    // As in callCommand, no exception may stay pending when a value is returned.
    if (PyErr_Occurred())
        PyErr_Clear();
    // The status text is used as it stands, with no command name in front, since only the whole
    // line is known here.
    if (status.error())
        return MHostPython::raise(PyExc_RuntimeError, status.errorString());
    return toPython(result);
}

// Python looks up __getattr__ in a module's dictionary only after the normal lookup has failed, so
// names already in the module win over commands. The null entry ends the table.
PyMethodDef cmdsMethods[] = {
    {"__getattr__", cmdsGetattr, METH_O, "A host command by name."},
    {"__dir__", cmdsDir, METH_NOARGS, "The registered commands."},
    {nullptr, nullptr, 0, nullptr}};

PyMethodDef melMethods[] = {
    {"eval", melEval, METH_VARARGS, "Runs commands in command-line form and returns the last result."},
    {nullptr, nullptr, 0, nullptr}};

// The definitions are static because modules keep pointers to them. The size of -1 says that a
// module has no per-interpreter state.
PyModuleDef mayaDef = {PyModuleDef_HEAD_INIT, "maya", "The host's Python package.", -1,
                       nullptr, nullptr, nullptr, nullptr, nullptr};
PyModuleDef cmdsDef = {PyModuleDef_HEAD_INIT, "maya.cmds", "Host commands as functions.", -1,
                       cmdsMethods, nullptr, nullptr, nullptr, nullptr};
PyModuleDef melDef = {PyModuleDef_HEAD_INIT, "maya.mel", "Host commands in command-line form.", -1,
                      melMethods, nullptr, nullptr, nullptr, nullptr};

// Adds module as maya.<name> and to sys.modules; takes the reference.
bool addSubmodule(PyObject* package, const char* name, PyObject* module)
{
    // A null module means PyModule_Create failed and has already set the exception.
    if (!module)
        return false;
    const std::string full = std::string("maya.") + name;
    // The dictionary takes a reference of its own, while PyModule_AddObject takes over the
    // caller's, but only on success. On failure that reference is still held here and must be
    // released. The sys.modules entry lets "import maya.cmds" succeed without a search for a file.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), full.c_str(), module) < 0 ||
        PyModule_AddObject(package, name, module) < 0) {
        Py_DECREF(module);
        return false;
    }
    return true;
}

}  // namespace

PyObject* makeMayaModule()
{
    PyObject* package = PyModule_Create(&mayaDef);
    if (!package)
        return nullptr;
    // A __path__ attribute is what makes Python treat a module as a package. Being empty, it
    // offers no directory to search for further submodules.
    PyObject* path = PyList_New(0);
    if (!path || PyModule_AddObject(package, "__path__", path) < 0 ||
        !addSubmodule(package, "cmds", PyModule_Create(&cmdsDef)) ||
        !addSubmodule(package, "mel", PyModule_Create(&melDef))) {
        Py_XDECREF(path);
        Py_DECREF(package);
        return nullptr;
    }
    return package;
}
