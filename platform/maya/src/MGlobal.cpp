// MGlobal: commands and Python statements run through the host, and the message display.
#if !defined(MAYAHOST_WITHOUT_PYTHON)
#include "MHostPython.h"
#endif

#include <maya/MGlobal.h>

#include "MHostCommands.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

// Runs host command lines and Python statements, hands the result back in the type the caller asks
// for, and prints messages to the console. A run call first echoes its text if asked to, then
// passes it to MHostCommands::runLine or MHostPython::evaluate and converts what comes back. A
// value that does not fit gives a failure status although the command or statement has already
// run, and the caller's result variable is then left as it was. Without an interpreter the Python
// calls only echo and fail. Messages share writeLine, which keeps them in order with Python's own
// output.
void echo(const MString& statement, bool displayEnabled)
{
    if (displayEnabled) {
        std::fputs((std::string(statement.asChar()) + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

#if !defined(MAYAHOST_WITHOUT_PYTHON)
MStatus pythonFailure() { return MStatus(MStatus::kFailure, "Python statement raised an exception"); }
#endif

// Flushes after each line so that stdout and stderr keep the order of the calls when both show on
// one console.
void writeLine(FILE* stream, const char* prefix, const MString& text)
{
#if !defined(MAYAHOST_WITHOUT_PYTHON)
    // Python's buffered output first, so lines keep their order.
    if (Py_IsInitialized()) {
        PyObject* out = PySys_GetObject("stdout");  // borrowed
        // A missing sys.stdout or a failed flush must not stop the message: both leave flushed
        // null, and the exception is cleared so that it does not surface in later Python calls.
        PyObject* flushed = out ? PyObject_CallMethod(out, "flush", nullptr) : nullptr;
        if (flushed)
            Py_DECREF(flushed);
        else
            PyErr_Clear();
    }
#endif
    std::fputs((std::string(prefix) + text.asChar() + "\n").c_str(), stream);
    std::fflush(stream);
}

}  // namespace

MStatus MGlobal::executeCommand(const MString& command, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    MHostResult result;
    return MHostCommands::instance().runLine(command, result);
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    MHostResult value;
    const MStatus status = MHostCommands::instance().runLine(command, value);
    if (status.error())
        return status;
    // Bool and int are taken and nothing is rounded: true gives 1, 7 gives 7, and a double such as
    // 2.5 ends in the failure with result unchanged.
    if (value.kind() == MHostResult::kBool)
        result = value.asBool() ? 1 : 0;
    else if (value.kind() == MHostResult::kInt)
        result = value.asInt();
    else
        return MStatus(MStatus::kFailure, "executeCommand: the command's result is not an integer");
    return MStatus::kSuccess;
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    MHostResult value;
    const MStatus status = MHostCommands::instance().runLine(command, value);
    if (status.error())
        return status;
    // Widens where the int overload refuses: true gives 1.0, 7 gives 7.0 and 2.5 stays 2.5; any
    // other kind is a failure.
    if (value.kind() == MHostResult::kBool)
        result = value.asBool() ? 1.0 : 0.0;
    else if (value.kind() == MHostResult::kInt)
        result = value.asInt();
    else if (value.kind() == MHostResult::kDouble)
        result = value.asDouble();
    else
        return MStatus(MStatus::kFailure, "executeCommand: the command's result is not a number");
    return MStatus::kSuccess;
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    MHostResult value;
    const MStatus status = MHostCommands::instance().runLine(command, value);
    if (!status.error())
        result = value.text();
    return status;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    MHostResult value;
    const MStatus status = MHostCommands::instance().runLine(command, value);
    if (!status.error())
        result = value.textArray();
    return status;
}

MString MGlobal::executeCommandStringResult(const MString& command, bool displayEnabled, bool,
                                            MStatus* ReturnStatus)
{
    echo(command, displayEnabled);
    MHostResult value;
    const MStatus status = MHostCommands::instance().runLine(command, value);
    if (ReturnStatus)
        *ReturnStatus = status;
    return status.error() ? MString() : value.text();
}

#if !defined(MAYAHOST_WITHOUT_PYTHON)
MStatus MGlobal::executePythonCommand(const MString& command, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    // evaluate returns a new reference, which must be released on each path past the null check;
    // on null it has already reported the error.
    PyObject* value = MHostPython::evaluate(command);
    if (!value)
        return pythonFailure();
    Py_DECREF(value);
    return MStatus::kSuccess;
}

MStatus MGlobal::executePythonCommand(const MString& command, int& result, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    PyObject* value = MHostPython::evaluate(command);
    if (!value)
        return pythonFailure();
    MStatus status(MStatus::kFailure, "Python statement has no integer value");
    if (PyLong_Check(value)) {  // bool is an int subtype
        int overflow = 0;
        const long number = PyLong_AsLongAndOverflow(value, &overflow);
        // long is 64 bits on some platforms and 32 on others, so both tests are needed: 3000000000
        // fails either by the range or by the overflow flag, and neither case leaves a Python
        // exception set.
        if (!overflow && number >= INT_MIN && number <= INT_MAX) {
            result = static_cast<int>(number);
            status = MStatus::kSuccess;
        }
    }
    Py_DECREF(value);
    return status;
}

MStatus MGlobal::executePythonCommand(const MString& command, double& result, bool displayEnabled, bool)
{
    echo(command, displayEnabled);
    PyObject* value = MHostPython::evaluate(command);
    if (!value)
        return pythonFailure();
    MStatus status(MStatus::kFailure, "Python statement has no number value");
    if (PyFloat_Check(value) || PyLong_Check(value)) {
        const double number = PyFloat_AsDouble(value);
        // -1.0 is a valid value as well as the error return, so only the exception tells them
        // apart. An int too large for a double, such as 10**400, raises OverflowError, which is
        // cleared and gives the failure status.
        if (PyErr_Occurred())
            PyErr_Clear();
        else {
            result = number;
            status = MStatus::kSuccess;
        }
    }
    Py_DECREF(value);
    return status;
}

MStatus MGlobal::executePythonCommand(const MString& command, MString& result, bool displayEnabled,
                                      bool undoEnabled)
{
    MStatus status;
    // Goes through a local text so that a failure does not overwrite the caller's result with an
    // empty string.
    const MString text = executePythonCommandStringResult(command, displayEnabled, undoEnabled, &status);
    if (!status.error())
        result = text;
    return status;
}

MString MGlobal::executePythonCommandStringResult(const MString& command, bool displayEnabled, bool,
                                                  MStatus* ReturnStatus)
{
    echo(command, displayEnabled);
    MStatus status;
    MString text;
    PyObject* value = MHostPython::evaluate(command);
    if (!value) {
        status = pythonFailure();
    } else {
        // None, which statements such as x = 1 yield, counts as success with empty text. evaluate
        // has not seen a conversion error, so it is reported here.
        if (value != Py_None && !MHostPython::fromPython(value, text)) {
            MHostPython::reportError();
            status = pythonFailure();
        }
        Py_DECREF(value);
    }
    if (ReturnStatus)
        *ReturnStatus = status;
    return text;
}

#else
// A library built without an interpreter (the Windows build) runs no Python.
namespace {

// Still echoes the statement, so the console shows what was asked for before the call fails.
MStatus noPython(const MString& command, bool displayEnabled)
{
    echo(command, displayEnabled);
    return MStatus(MStatus::kFailure, "this host has no Python interpreter");
}

}  // namespace

MStatus MGlobal::executePythonCommand(const MString& command, bool displayEnabled, bool)
{
    return noPython(command, displayEnabled);
}

MStatus MGlobal::executePythonCommand(const MString& command, int&, bool displayEnabled, bool)
{
    return noPython(command, displayEnabled);
}

MStatus MGlobal::executePythonCommand(const MString& command, double&, bool displayEnabled, bool)
{
    return noPython(command, displayEnabled);
}

MStatus MGlobal::executePythonCommand(const MString& command, MString&, bool displayEnabled, bool)
{
    return noPython(command, displayEnabled);
}

MString MGlobal::executePythonCommandStringResult(const MString& command, bool displayEnabled, bool,
                                                  MStatus* ReturnStatus)
{
    const MStatus status = noPython(command, displayEnabled);
    if (ReturnStatus)
        *ReturnStatus = status;
    return MString();
}
#endif

// Only info goes to stdout; redirecting stderr therefore captures warnings and errors but no info.
void MGlobal::displayInfo(const MString& text) { writeLine(stdout, "", text); }
void MGlobal::displayWarning(const MString& text) { writeLine(stderr, "Warning: ", text); }
void MGlobal::displayError(const MString& text) { writeLine(stderr, "Error: ", text); }
