// The motefall_export command: its syntax, its flag dispatch and the per-shape store of RIB text.
#ifndef MOTEFALL_MAYA_H
#define MOTEFALL_MAYA_H

#include <maya/MArgList.h>
#include <maya/MDagPath.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MSyntax.h>

#include <map>
#include <string>

// The command object holds nothing; what lasts between invocations is map_,
// which lives from library load to unload. The host runs invocations one
// after another on one thread, so nothing here takes a lock.
class motefall_maya : public MPxCommand {
public:
    motefall_maya() = default;
    ~motefall_maya() override;

    MStatus doIt(const MArgList& args) override;

    // The host owns the object made here.
    static void* creator();
    static MSyntax newSyntax();

    // Registry operations, keyed by the shape's full path name.
    // Stores the hook's text for the shape, replacing earlier text.
    static void DL_Add(double sampleTime, MDagPath path);
    static void DL_Remove(MDagPath path);
    static bool DL_Contains(MDagPath path);
    static void DL_Flush();
    // Writes the shape's text and one newline as a verbatim RIB record.
    static void DL_Emit(MDagPath path);

private:
    // Keys in byte order (std::string compares as unsigned char), so "-list"
    // answers in that order.
    static std::map<std::string, std::string> map_;
};

#endif
