// MArgDatabase: the parser plus name lookup of the objects in the scene.
#include <maya/MArgDatabase.h>

// The base constructor gets no status pointer, so the caller's status is written once, at the end,
// when it covers both parsing and name lookup.
MArgDatabase::MArgDatabase(const MSyntax& syntax, const MArgList& argList, MStatus* ReturnStatus)
    : MArgParser(syntax, argList)
{
    if (syntax_.objectFormat() == MSyntax::kSelectionList) {
        // A name that fails does not stop the loop; fail() keeps only the first error.
        for (unsigned int i = 0; i < objects_.length(); ++i) {
            const MStatus added = selection_.add(objects_[i]);
            if (added.error())
                fail(added.statusCode(), added.errorString());
        }
    }
    if (ReturnStatus)
        *ReturnStatus = status_;
}

MStatus MArgDatabase::getObjects(MSelectionList& result) const
{
    if (syntax_.objectFormat() != MSyntax::kSelectionList)
        return MStatus(MStatus::kFailure, "getObjects: the syntax takes no selection list");
    result = selection_;
    return MStatus::kSuccess;
}
