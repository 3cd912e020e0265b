// The host's command table: its own commands and those plug-ins register.
#ifndef MAYA_MHOSTCOMMANDS_H
#define MAYA_MHOSTCOMMANDS_H

#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>
#include <maya/MTypes.h>

#include "MHostResult.h"

#include <map>
#include <string>
#include <vector>

class MHostPlugin;

// Commands run one after another on the host's thread; a command may run
// others (through MGlobal) while it runs.
class MHostCommands {
public:
    static MHostCommands& instance();

    // owner is null for the host's own commands.
    MStatus add(const MString& name, MCreatorFunction creator, MCreateSyntaxFunction syntax,
                MHostPlugin* owner);
    // Only the owner may remove a command.
    MStatus remove(const MString& name, MHostPlugin* owner);
    // Removes what owner left registered and returns those names.
    std::vector<MString> removeAll(MHostPlugin* owner);
    bool exists(const MString& name) const;
    std::vector<MString> names() const;
    // The syntax the command's function builds, false for an unknown command.
    bool syntaxOf(const MString& name, MSyntax& syntax) const;
    // The functions a command was registered with, false for an unknown command.
    bool entryOf(const MString& name, MCreatorFunction& creator, MCreateSyntaxFunction& syntax) const;

    // One invocation: makes the command object, runs doIt, deletes it.
    MStatus run(const MString& name, const MArgList& args, MHostResult& result);
    // Command-line text; the result is the last statement's.
    MStatus runLine(const MString& line, MHostResult& result);

    // The result of the invocation running now (what MPxCommand::setResult changes).
    MHostResult& current();

private:
    MHostCommands();
    struct Entry {
        MCreatorFunction creator = nullptr;
        MCreateSyntaxFunction syntax = nullptr;
        MHostPlugin* owner = nullptr;
    };
    std::map<std::string, Entry> entries_;
    MHostResult current_;
};

// The host's own commands (createNode, ls, loadPlugin, unloadPlugin).
void registerHostCommands(MHostCommands& commands);

#endif
