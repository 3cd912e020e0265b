// MArgDatabase: MArgParser that also resolves a command's objects in the scene.
#ifndef MAYA_MARGDATABASE_H
#define MAYA_MARGDATABASE_H

#include <maya/MArgParser.h>
#include <maya/MSelectionList.h>

class OPENMAYA_EXPORT MArgDatabase : public MArgParser {
public:
    MArgDatabase() = default;
    // With the kSelectionList object format, a name that matches no object,
    // or more than one, is a parse fault.
    MArgDatabase(const MSyntax& syntax, const MArgList& argList, MStatus* ReturnStatus = nullptr);

    using MArgParser::getObjects;
    MStatus getObjects(MSelectionList& result) const;

private:
    MSelectionList selection_;
};

#endif
