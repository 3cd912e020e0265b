// MSyntax: a flag table plus the object rule of one command.
#include <maya/MSyntax.h>

namespace {

// Collects the flags and object limits that a command declares, and looks flags up by name. Names
// pass through withoutDash both when addFlag stores them and when flagIndex searches, so "-x" and
// "x" mean the same flag; one leading dash is removed, and null becomes an empty string. addFlag
// and setObjectType test their arguments before changing the object, so a refused call leaves it
// as it was, while the remaining setters store what they are given.
const char* withoutDash(const char* name)
{
    return (name && name[0] == '-') ? name + 1 : (name ? name : "");
}

}  // namespace

MStatus MSyntax::addFlag(const char* shortName, const char* longName, MArgType argType1,
                         MArgType argType2, MArgType argType3, MArgType argType4,
                         MArgType argType5, MArgType argType6)
{
    Flag flag;
    flag.shortName = withoutDash(shortName);
    flag.longName = withoutDash(longName);
    // Null, "" and "-" all end up empty here and are refused.
    if (flag.shortName.length() == 0 || flag.longName.length() == 0)
        return MStatus(MStatus::kInvalidParameter, "MSyntax::addFlag: a flag needs a short and a long name");
    // Each new name is compared with both names of the stored flags, so a short name cannot repeat
    // an existing long one either.
    if (flagIndex(flag.shortName.asChar()) >= 0 || flagIndex(flag.longName.asChar()) >= 0)
        return MStatus(MStatus::kInvalidParameter,
                       MString("MSyntax::addFlag: flag -") + flag.longName + " clashes with a flag already added");
    for (MArgType type : {argType1, argType2, argType3, argType4, argType5, argType6}) {
        // The first kNoArg ends the list; types after it are neither checked nor stored.
        if (type == kNoArg)
            break;
        if (type <= kInvalidArgType || type >= kLastArgType)
            return MStatus(MStatus::kInvalidParameter, "MSyntax::addFlag: invalid argument type");
        flag.argTypes.push_back(type);
    }
    flags_.push_back(flag);
    return MStatus::kSuccess;
}

MStatus MSyntax::setObjectType(MObjectFormat objectFormat, unsigned int minimumObjects,
                               unsigned int maximumObjects)
{
    if (objectFormat <= kInvalidObjectFormat || objectFormat >= kLastObjectFormat)
        return MStatus(MStatus::kInvalidParameter, "MSyntax::setObjectType: invalid object format");
    // Equal bounds pass: 2 and 2 is accepted, 3 and 2 is not.
    if (minimumObjects > maximumObjects)
        return MStatus(MStatus::kInvalidParameter, "MSyntax::setObjectType: minimum above maximum");
    objectFormat_ = objectFormat;
    minObjects_ = minimumObjects;
    maxObjects_ = maximumObjects;
    return MStatus::kSuccess;
}

MStatus MSyntax::setMinObjects(unsigned int minimumObjects)
{
    minObjects_ = minimumObjects;
    return MStatus::kSuccess;
}

MStatus MSyntax::setMaxObjects(unsigned int maximumObjects)
{
    maxObjects_ = maximumObjects;
    return MStatus::kSuccess;
}

void MSyntax::useSelectionAsDefault(bool useSelection) { useSelection_ = useSelection; }
void MSyntax::enableQuery(bool supportsQuery) { query_ = supportsQuery; }
void MSyntax::enableEdit(bool supportsEdit) { edit_ = supportsEdit; }

// Gives the position in flags(), or -1 when neither name matches. addFlag keeps names from
// repeating across flags, so at most one flag can match.
int MSyntax::flagIndex(const char* name) const
{
    const char* bare = withoutDash(name);
    for (size_t i = 0; i < flags_.size(); ++i)
        if (flags_[i].shortName == bare || flags_[i].longName == bare)
            return static_cast<int>(i);
    return -1;
}

const std::vector<MSyntax::Flag>& MSyntax::flags() const { return flags_; }
MSyntax::MObjectFormat MSyntax::objectFormat() const { return objectFormat_; }
unsigned int MSyntax::minObjects() const { return minObjects_; }
unsigned int MSyntax::maxObjects() const { return maxObjects_; }
bool MSyntax::usesSelectionAsDefault() const { return useSelection_; }
bool MSyntax::queryEnabled() const { return query_; }
bool MSyntax::editEnabled() const { return edit_; }
void MSyntax::setCommandName(const MString& name) { commandName_ = name; }
const MString& MSyntax::commandName() const { return commandName_; }
