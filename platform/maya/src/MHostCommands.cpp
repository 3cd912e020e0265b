// The host's command table and the invocation of one command.
#include "MHostCommands.h"

#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>

#include "MHostCommandLine.h"
#include "MHostPlugins.h"

// Keeps the one table of commands by name and runs command text against it. runLine splits the
// text and passes each statement to run, which looks up the name, creates the command object,
// calls doIt and collects the result. While doIt works, its result lives in current_, and run
// saves and restores that so commands can call each other. A plug-in's commands carry their owner,
// which decides who may remove them and which plug-in counts as busy.
MHostCommands& MHostCommands::instance()
{
    static MHostCommands commands;
    return commands;
}

MHostCommands::MHostCommands() { registerHostCommands(*this); }

MStatus MHostCommands::add(const MString& name, MCreatorFunction creator,
                           MCreateSyntaxFunction syntax, MHostPlugin* owner)
{
    if (name.length() == 0 || !creator)
        return MStatus(MStatus::kInvalidParameter, "registerCommand: a command needs a name and a creator");
    // A taken name is refused whoever owns it, so a plug-in cannot replace a host command.
    if (entries_.count(name.asChar()))
        return MStatus(MStatus::kFailure,
                       MString("registerCommand: a command named ") + name + " is already registered");
    entries_[name.asChar()] = Entry{creator, syntax, owner};
    return MStatus::kSuccess;
}

MStatus MHostCommands::remove(const MString& name, MHostPlugin* owner)
{
    const auto found = entries_.find(name.asChar());
    // The null test keeps host commands in place: their owner is null too, so a null argument
    // would otherwise match them.
    if (found == entries_.end() || found->second.owner != owner || !owner)
        return MStatus(MStatus::kFailure,
                       MString("deregisterCommand: this plug-in has no command named ") + name);
    entries_.erase(found);
    return MStatus::kSuccess;
}

std::vector<MString> MHostCommands::removeAll(MHostPlugin* owner)
{
    std::vector<MString> removed;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (owner && it->second.owner == owner) {
            removed.emplace_back(it->first.c_str());
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

bool MHostCommands::exists(const MString& name) const { return entries_.count(name.asChar()) != 0; }

std::vector<MString> MHostCommands::names() const
{
    std::vector<MString> all;
    for (const auto& entry : entries_)
        all.emplace_back(entry.first.c_str());
    return all;
}

bool MHostCommands::syntaxOf(const MString& name, MSyntax& syntax) const
{
    const auto found = entries_.find(name.asChar());
    if (found == entries_.end())
        return false;
    syntax = found->second.syntax ? found->second.syntax() : MSyntax();
    syntax.setCommandName(name);
    return true;
}

bool MHostCommands::entryOf(const MString& name, MCreatorFunction& creator,
                           MCreateSyntaxFunction& syntax) const
{
    const auto found = entries_.find(name.asChar());
    if (found == entries_.end())
        return false;
    creator = found->second.creator;
    syntax = found->second.syntax;
    return true;
}

MStatus MHostCommands::run(const MString& name, const MArgList& args, MHostResult& result)
{
    result.clear();
    const auto found = entries_.find(name.asChar());
    if (found == entries_.end()) {
        const MString message = MString("Unknown command: ") + name;
        MGlobal::displayError(message);
        return MStatus(MStatus::kNotFound, message);
    }
    // Copied: the command may change the table while it runs.
    const Entry entry = found->second;
    MSyntax syntax;
    syntaxOf(name, syntax);
    MPxCommand* command = static_cast<MPxCommand*>(entry.creator());
    // Checked before current_ and the running count change, so this return has nothing to restore.
    if (!command) {
        const MString message = name + ": the command's creator returned no object";
        MGlobal::displayError(message);
        return MStatus(MStatus::kFailure, message);
    }
    command->syntax_ = syntax;

    // A command run from inside another gets a result of its own.
    MHostResult outer = current_;
    current_.clear();
    MHostPlugins::instance().enter(entry.owner);
    const MStatus status = command->doIt(args);
    // Deleted before leave because the destructor may be the plug-in's code; the count keeps
    // unload from closing the library until it is done.
    delete command;
    MHostPlugins::instance().leave(entry.owner);
    // Taken on failure as well. After that the outer command gets back whatever it had set before
    // the nested call.
    result = current_;
    current_ = outer;
    return status;
}

MStatus MHostCommands::runLine(const MString& line, MHostResult& result)
{
    result.clear();
    std::vector<std::vector<MString>> statements;
    const MStatus split = splitCommandLine(line, statements);
    if (split.error()) {
        MGlobal::displayError(split.errorString());
        return split;
    }
    for (const std::vector<MString>& words : statements) {
        MArgList args;
        // Word 0 is the command's name: ls -type mesh gives run the name ls and two arguments.
        for (size_t i = 1; i < words.size(); ++i)
            args.addArg(words[i]);
        // run clears result first, so only the last statement's remains; a failure ends the line,
        // but what earlier statements did stays done.
        const MStatus status = run(words[0], args, result);
        if (status.error())
            return status;
    }
    return MStatus::kSuccess;
}

MHostResult& MHostCommands::current() { return current_; }
