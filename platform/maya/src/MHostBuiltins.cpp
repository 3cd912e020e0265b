// The host's own commands: createNode, ls, loadPlugin, unloadPlugin.
#include <maya/MArgDatabase.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>

#include "MHostCommands.h"
#include "MHostPlugins.h"
#include "MHostScene.h"

namespace {

// Implements four commands on top of the scene and the plug-in loader. registerHostCommands puts a
// creator and a syntax function for each into the table; MHostCommands::run then makes the object,
// gives it its syntax and calls doIt. Each doIt parses the arguments first, returns early on an
// error and otherwise leaves its answer through setResult. createNode and ls work on MHostScene,
// the plug-in commands on MHostPlugins. fail shows a scene error with the command's name in front
// and returns the same text in the status.
MStatus fail(const MString& command, const MStatus& status)
{
    const MString message = command + ": " + status.errorString();
    MGlobal::displayError(message);
    return MStatus(status.statusCode(), message);
}

// createNode TYPE [-name NAME] [-parent PARENT]: the new node's unique name.
class CreateNodeCommand : public MPxCommand {
public:
    static void* creator() { return new CreateNodeCommand; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-n", "-name", MSyntax::kString);
        syntax.addFlag("-p", "-parent", MSyntax::kString);
        syntax.addFlag("-ss", "-skipSelect");
        syntax.setObjectType(MSyntax::kStringObjects, 1, 1);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgDatabase parsed(syntax(), args, &status);
        if (status.error())
            return status;
        MStringArray objects;
        parsed.getObjects(objects);
        MString name;
        MString parentName;
        if (parsed.isFlagSet("name"))
            parsed.getFlagArgument("name", 0, name);
        MHostScene& scene = MHostScene::instance();
        MHostNode* parent = nullptr;
        if (parsed.isFlagSet("parent")) {
            parsed.getFlagArgument("parent", 0, parentName);
            // The parent is looked up before the node is made, so a bad name ends the command with
            // no node created. Without -parent it stays null.
            status = scene.find(parentName, parent);
            if (status.error())
                return fail("createNode", status);
        }
        MHostNode* created = nullptr;
        status = scene.createNode(objects[0], name, parent, created);
        if (status.error())
            return fail("createNode", status);
        setResult(scene.partialPathName(created));
        return MStatus::kSuccess;
    }
};

// ls [NAME...] [-long] [-type TYPE]: node names in creation order.
class LsCommand : public MPxCommand {
public:
    static void* creator() { return new LsCommand; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-l", "-long");
        syntax.addFlag("-typ", "-type", MSyntax::kString);
        syntax.setObjectType(MSyntax::kStringObjects, 0);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgDatabase parsed(syntax(), args, &status);
        if (status.error())
            return status;
        MStringArray names;
        parsed.getObjects(names);
        MString type;
        const bool byType = parsed.isFlagSet("type");
        if (byType)
            parsed.getFlagArgument("type", 0, type);
        const bool longNames = parsed.isFlagSet("long");

        const MHostScene& scene = MHostScene::instance();
        std::vector<MHostNode*> chosen;
        // Without names the scene's own node order is used; with names the order given is kept,
        // and a name given twice is listed twice.
        if (names.length() == 0) {
            chosen = scene.nodes();
        } else {
            for (unsigned int i = 0; i < names.length(); ++i) {
                MHostNode* node = nullptr;
                const MStatus found = scene.find(names[i], node);
                // A name that is not found costs a warning, not the command: with a present and b
                // not, ls a b still returns a.
                if (found.error())
                    MGlobal::displayWarning(MString("ls: ") + found.errorString());
                else
                    chosen.push_back(node);
            }
        }
        MStringArray result;
        // The type must match exactly. When nothing matches, the result is an empty array and the
        // command succeeds.
        for (MHostNode* node : chosen)
            if (!byType || node->type == type)
                result.append(longNames ? MHostScene::fullPathName(node) : scene.partialPathName(node));
        setResult(result);
        return MStatus::kSuccess;
    }
};

// loadPlugin PATH_OR_NAME... [-quiet] / unloadPlugin NAME...: the names loaded or
// unloaded. Loading a loaded plug-in says nothing anyway, so -quiet changes nothing;
// it is accepted as export scripts pass it.
template <bool Load>
class PluginCommand : public MPxCommand {
public:
    static void* creator() { return new PluginCommand; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        if (Load)
            syntax.addFlag("-qt", "-quiet");
        syntax.setObjectType(MSyntax::kStringObjects, 1);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgDatabase parsed(syntax(), args, &status);
        if (status.error())
            return status;
        MStringArray given;
        parsed.getObjects(given);
        MStringArray done;
        for (unsigned int i = 0; i < given.length(); ++i) {
            // load replaces name with the plug-in's short name; unload does not change it, so
            // unloadPlugin returns the names as they were typed.
            MString name = given[i];
            status = Load ? MHostPlugins::instance().load(given[i], name) : MHostPlugins::instance().unload(name);
            // Stops at the first failure without setting a result; plug-ins handled before it stay
            // loaded or unloaded. The loader has shown the reason, so this adds only the status
            // text.
            if (status.error())
                return MStatus(status.statusCode(), MString(Load ? "loadPlugin: " : "unloadPlugin: ") + given[i] +
                                                        (Load ? " did not load" : " did not unload"));
            done.append(name);
        }
        setResult(done);
        return MStatus::kSuccess;
    }
};

}  // namespace

// Runs inside the MHostCommands constructor, so it must use the reference passed in: calling
// instance() here would re-enter the static still being built.
void registerHostCommands(MHostCommands& commands)
{
    // A null owner marks a host command: remove and removeAll refuse a null owner, so no plug-in
    // can take it out of the table.
    commands.add("createNode", CreateNodeCommand::creator, CreateNodeCommand::newSyntax, nullptr);
    commands.add("ls", LsCommand::creator, LsCommand::newSyntax, nullptr);
    commands.add("loadPlugin", PluginCommand<true>::creator, PluginCommand<true>::newSyntax, nullptr);
    commands.add("unloadPlugin", PluginCommand<false>::creator, PluginCommand<false>::newSyntax, nullptr);
}
