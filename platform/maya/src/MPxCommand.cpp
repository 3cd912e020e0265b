// MPxCommand: the base's defaults; results go to the host's running invocation.
#include <maya/MPxCommand.h>

#include <maya/MGlobal.h>

#include "MHostCommands.h"

MPxCommand::MPxCommand() = default;
MPxCommand::~MPxCommand() = default;

// By default a command cannot be undone: isUndoable() is false and both steps fail. One that
// supports undo has to override all three.
MStatus MPxCommand::undoIt() { return MStatus::kFailure; }
MStatus MPxCommand::redoIt() { return MStatus::kFailure; }
bool MPxCommand::isUndoable() const { return false; }
bool MPxCommand::hasSyntax() const { return true; }
MSyntax MPxCommand::syntax() const { return syntax_; }

// The result lives in the invocation that current() returns, not in the command object, so these
// calls belong inside a running command.
void MPxCommand::clearResult() { MHostCommands::instance().current().clear(); }
void MPxCommand::setResult(bool result) { MHostCommands::instance().current().set(result); }
void MPxCommand::setResult(int result) { MHostCommands::instance().current().set(result); }
void MPxCommand::setResult(double result) { MHostCommands::instance().current().set(result); }
// Without this overload a string literal would pick the bool version, because the built-in pointer
// conversion ranks above the one to MString.
void MPxCommand::setResult(const char* result) { MHostCommands::instance().current().set(MString(result)); }
void MPxCommand::setResult(const MString& result) { MHostCommands::instance().current().set(result); }
void MPxCommand::setResult(const MStringArray& result) { MHostCommands::instance().current().set(result); }
// Whatever was set before becomes the first element of a string array.
void MPxCommand::appendToResult(const MString& result) { MHostCommands::instance().current().append(result); }

void MPxCommand::displayInfo(const MString& text) { MGlobal::displayInfo(text); }
void MPxCommand::displayWarning(const MString& text) { MGlobal::displayWarning(text); }
void MPxCommand::displayError(const MString& text) { MGlobal::displayError(text); }
