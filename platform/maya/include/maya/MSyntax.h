// MSyntax: the flags and objects a command accepts, checked by MArgParser.
#ifndef MAYA_MSYNTAX_H
#define MAYA_MSYNTAX_H

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <climits>
#include <vector>

class OPENMAYA_EXPORT MSyntax {
public:
    enum MArgType {
        kInvalidArgType = 0,
        kNoArg,
        kBoolean,
        kLong,
        kDouble,
        kString,
        kUnsigned,
        kDistance,
        kAngle,
        kTime,
        kSelectionItem,
        kLastArgType
    };
    enum MObjectFormat {
        kInvalidObjectFormat = 0,
        kNone,
        kStringObjects,
        kSelectionList,
        kLastObjectFormat
    };

    MSyntax() = default;

    // Names may be given with or without the leading dash. A flag takes one
    // argument per type before the first kNoArg.
    MStatus addFlag(const char* shortName, const char* longName,
                    MArgType argType1 = kNoArg, MArgType argType2 = kNoArg,
                    MArgType argType3 = kNoArg, MArgType argType4 = kNoArg,
                    MArgType argType5 = kNoArg, MArgType argType6 = kNoArg);
    MStatus setObjectType(MObjectFormat objectFormat, unsigned int minimumObjects = 0,
                          unsigned int maximumObjects = UINT_MAX);
    MStatus setMinObjects(unsigned int minimumObjects);
    MStatus setMaxObjects(unsigned int maximumObjects);
    void useSelectionAsDefault(bool useSelection);
    void enableQuery(bool supportsQuery = true);
    void enableEdit(bool supportsEdit = true);

    // Host side: what the parser checks against.
    struct Flag {
        MString shortName;  // without the dash
        MString longName;
        std::vector<MArgType> argTypes;  // kNoArg slots dropped
    };
    // Index of the flag with this short or long name (dash optional), or -1.
    int flagIndex(const char* name) const;
    const std::vector<Flag>& flags() const;
    MObjectFormat objectFormat() const;
    unsigned int minObjects() const;
    unsigned int maxObjects() const;
    bool usesSelectionAsDefault() const;
    bool queryEnabled() const;
    bool editEnabled() const;
    // The command name used in parse messages; set by the host.
    void setCommandName(const MString& name);
    const MString& commandName() const;

private:
    std::vector<Flag> flags_;
    MObjectFormat objectFormat_ = kNone;
    unsigned int minObjects_ = 0;
    unsigned int maxObjects_ = 0;
    bool useSelection_ = false;
    bool query_ = false;
    bool edit_ = false;
    MString commandName_;
};

#endif
