// MPxCommand: base class of commands that plug-ins register with the host.
#ifndef MAYA_MPXCOMMAND_H
#define MAYA_MPXCOMMAND_H

#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MSyntax.h>

class MHostCommands;

// The host makes one object per invocation through the registered creator,
// calls doIt once and then deletes it: commands here are never kept for undo.
class OPENMAYA_EXPORT MPxCommand {
public:
    MPxCommand();
    virtual ~MPxCommand();

    virtual MStatus doIt(const MArgList& args) = 0;
    virtual MStatus undoIt();    // kFailure
    virtual MStatus redoIt();    // kFailure
    virtual bool isUndoable() const;  // false
    virtual bool hasSyntax() const;   // true

    // The syntax the command was registered with.
    MSyntax syntax() const;

    // The result of the running invocation, as the caller (Python or a
    // command line) receives it.
    static void clearResult();
    static void setResult(bool result);
    static void setResult(int result);
    static void setResult(double result);
    static void setResult(const char* result);
    static void setResult(const MString& result);
    static void setResult(const MStringArray& result);
    static void appendToResult(const MString& result);

    static void displayInfo(const MString& text);
    static void displayWarning(const MString& text);
    static void displayError(const MString& text);

private:
    friend class MHostCommands;
    MSyntax syntax_;
};

#endif
