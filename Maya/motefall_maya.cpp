// The motefall_export command: flags to registry operations, and the registry itself.
#include "motefall_maya.h"

#include <maya/MArgDatabase.h>
#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MSelectionList.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <ri.h>

std::map<std::string, std::string> motefall_maya::map_;

namespace {

std::string name_of(const MDagPath& path) { return std::string(path.fullPathName().asChar()); }

// Asks the script side's hook for the shape's RIB text; empty when no hook is defined.
std::string construct_RI_call(std::string path)
{
    int result = 0;
    MGlobal::executePythonCommand("\"kv_motefall_RI\" in locals()", result, false, false);
    if (result == 0)
        return std::string();

    // The path goes in as a string literal: quotes and backslashes escaped.
    std::string call = "kv_motefall_RI(\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            call += '\\';
        call += c;
    }
    call += "\");";
    const MString answer = MGlobal::executePythonCommandStringResult(call.c_str(), false, false);
    return std::string(answer.asChar());
}

}  // namespace

motefall_maya::~motefall_maya() = default;

void* motefall_maya::creator() { return new motefall_maya; }

MSyntax motefall_maya::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag("-st", "-sampleTime", MSyntax::kDouble);
    syntax.addFlag("-a", "-addStep", MSyntax::kNoArg);
    syntax.addFlag("-r", "-remove", MSyntax::kNoArg);
    syntax.addFlag("-e", "-emit", MSyntax::kNoArg);
    syntax.addFlag("-f", "-flush", MSyntax::kNoArg);
    syntax.addFlag("-c", "-contains", MSyntax::kNoArg);
    syntax.addFlag("-l", "-list", MSyntax::kNoArg);
    syntax.setObjectType(MSyntax::kSelectionList, 0, 1);
    return syntax;
}

MStatus motefall_maya::doIt(const MArgList& args)
{
    MStatus status(MStatus::kSuccess);
    clearResult();
    // A parse fault becomes the result status; the flags that parsed still act.
    MArgDatabase argData(syntax(), args, &status);

    MSelectionList objects;
    argData.getObjects(objects);
    MDagPath path;
    objects.getDagPath(0, path, MObject::kNullObj);

    double sampleTime = 0.0;
    // Fixed order, whatever the order on the command line.
    if (argData.isFlagSet("addStep") && argData.isFlagSet("sampleTime")) {
        argData.getFlagArgument("sampleTime", 0, sampleTime);
        DL_Add(sampleTime, path);
    }
    if (argData.isFlagSet("remove"))
        DL_Remove(path);
    if (argData.isFlagSet("flush"))
        DL_Flush();
    if (argData.isFlagSet("emit"))
        DL_Emit(path);
    if (argData.isFlagSet("contains"))
        setResult(DL_Contains(path));
    if (argData.isFlagSet("list")) {
        MStringArray keys;
        keys.clear();
        for (const auto& entry : map_)
            keys.append(MString(entry.first.c_str()));
        setResult(keys);
    }
    return status;
}

// The sample time is not passed on: the hook is asked by path alone and each
// step replaces the shape's text.
void motefall_maya::DL_Add(double, MDagPath path)
{
    const std::string name = name_of(path);
    if (name.empty())
        return;
    const std::string text = construct_RI_call(name);
    map_[name] = text;
}

void motefall_maya::DL_Remove(MDagPath path)
{
    const std::string name = name_of(path);
    if (name.empty())
        return;
    map_.erase(name);
}

bool motefall_maya::DL_Contains(MDagPath path) { return map_.count(name_of(path)) != 0; }

void motefall_maya::DL_Flush() { map_.clear(); }

void motefall_maya::DL_Emit(MDagPath path)
{
    // An empty name is used like any other, and a missing entry is created empty.
    std::string record = map_[name_of(path)];
    record += "\n";
    char type[] = "verbatim";
    char format[] = "%s";  // the text is an argument, so "%" in it stays as it is
    RiArchiveRecord(type, format, record.c_str());
}
