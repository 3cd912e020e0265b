// MGlobal: host-wide services: running commands and Python, and the message display.
#ifndef MAYA_MGLOBAL_H
#define MAYA_MGLOBAL_H

#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

// displayEnabled echoes the statement on the host's output; undoEnabled has no
// effect, as the host keeps no undo queue. Python statements run in the
// namespace of __main__ (the host script's top level); the interpreter starts
// on first use. A Python exception is printed with its traceback and counted
// as a script error by the host.
class OPENMAYA_EXPORT MGlobal {
public:
    // Runs commands in command-line form: "name -flag value object; ...".
    static MStatus executeCommand(const MString& command, bool displayEnabled = false,
                                  bool undoEnabled = false);
    // A boolean or integer result; otherwise result is left unchanged and the
    // status is kFailure.
    static MStatus executeCommand(const MString& command, int& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    // A boolean or number result; otherwise as above.
    static MStatus executeCommand(const MString& command, double& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    // Any result as text (arrays joined by spaces, booleans as 1 or 0).
    static MStatus executeCommand(const MString& command, MString& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MStringArray& result,
                                  bool displayEnabled = false, bool undoEnabled = false);
    static MString executeCommandStringResult(const MString& command, bool displayEnabled = false,
                                              bool undoEnabled = false,
                                              MStatus* ReturnStatus = nullptr);

    static MStatus executePythonCommand(const MString& command, bool displayEnabled = false,
                                        bool undoEnabled = false);
    // An expression's value must be a bool or an int that fits; otherwise
    // result is left unchanged and the status is kFailure.
    static MStatus executePythonCommand(const MString& command, int& result,
                                        bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executePythonCommand(const MString& command, double& result,
                                        bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executePythonCommand(const MString& command, MString& result,
                                        bool displayEnabled = false, bool undoEnabled = false);
    // The statement's value as text (bytes as they are, str() of other values;
    // empty for None or a statement that has no value). A trailing ";" is accepted.
    static MString executePythonCommandStringResult(const MString& command,
                                                    bool displayEnabled = false,
                                                    bool undoEnabled = false,
                                                    MStatus* ReturnStatus = nullptr);

    static void displayInfo(const MString& text);
    static void displayWarning(const MString& text);
    static void displayError(const MString& text);
};

#endif
