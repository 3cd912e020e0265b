// MArgParser: splits an invocation's words into flags with typed arguments and objects.
#include <maya/MArgParser.h>

#include <maya/MGlobal.h>

#include <cctype>

namespace {

// "-name" is a flag; "-", "-1" or "-.5" are values.
bool isFlagWord(const MString& word)
{
    // Reading text[1] is in bounds even for "-", where it is the terminating NUL. The cast matters
    // because isalpha is undefined for negative char values.
    const char* text = word.asChar();
    return text[0] == '-' && (std::isalpha(static_cast<unsigned char>(text[1])) || text[1] == '_');
}

bool isBooleanWord(const MString& word)
{
    const MString lower = word.toLowerCase();
    // These are the words MArgList::asBool accepts, and the two lists must stay in step: a word
    // allowed only here would pass parsing and then fail in getFlagArgument.
    for (const char* accepted : {"true", "false", "on", "off", "yes", "no", "1", "0"})
        if (lower == accepted)
            return true;
    return false;
}

// Empty when the word suits the type, else what it should have been.
const char* typeFault(MSyntax::MArgType type, const MString& word)
{
    switch (type) {
    case MSyntax::kDouble:
    case MSyntax::kDistance:
    case MSyntax::kAngle:
    case MSyntax::kTime:
        return word.isDouble() ? "" : "a number";
    case MSyntax::kLong:
        return word.isInt() ? "" : "an integer";
    case MSyntax::kUnsigned:
        // isInt() comes first so that asInt() only ever sees a word that converts.
        return word.isInt() && word.asInt() >= 0 ? "" : "a non-negative integer";
    case MSyntax::kBoolean:
        return isBooleanWord(word) ? "" : "a boolean";
    // The remaining types, kString and kSelectionItem among them, take any word as it is.
    default:
        return "";
    }
}

void report(MStatus* out, const MStatus& status)
{
    if (out)
        *out = status;
}

}  // namespace

// flagSet_ and flagArgs_ get one slot per flag of the syntax, so the index from flagIndex()
// addresses all three lists. Parsing runs entirely here; the getters only read what it stored.
MArgParser::MArgParser(const MSyntax& syntax, const MArgList& argList, MStatus* ReturnStatus)
    : syntax_(syntax),
      flagSet_(syntax.flags().size(), false),
      flagArgs_(syntax.flags().size())
{
    parse(argList);
    report(ReturnStatus, status_);
}

void MArgParser::fail(MStatus::MStatusCode code, const MString& message)
{
    // The first fault wins: later ones neither replace the status nor print another message, so a
    // derived class may go on calling this after a failed parse.
    if (status_.error())
        return;
    const MString line = syntax_.commandName().length() ? syntax_.commandName() + ": " + message : message;
    status_ = MStatus(code, line);
    MGlobal::displayError(line);
}

void MArgParser::parse(const MArgList& argList)
{
    const unsigned int count = argList.length();
    for (unsigned int i = 0; i < count; ++i) {
        const MString word = argList.asString(i);
        // Words outside a flag's arguments are objects wherever they stand, so objects may come
        // before, between or after flags.
        if (!isFlagWord(word)) {
            objects_.append(word);
            continue;
        }
        const int flag = syntax_.flagIndex(word.asChar());
        // The syntax's own flags are looked up first, so a command that declares "-q" or "-e"
        // itself gets its own flag and not the built-in query or edit mode.
        if (flag < 0) {
            if (syntax_.queryEnabled() && (word == "-q" || word == "-query")) {
                query_ = true;
                continue;
            }
            if (syntax_.editEnabled() && (word == "-e" || word == "-edit")) {
                edit_ = true;
                continue;
            }
            fail(MStatus::kInvalidParameter, MString("Invalid flag: ") + word);
            // Returning here also skips the object count checks below, since the objects collected
            // so far may be incomplete.
            return;
        }
        const std::vector<MSyntax::MArgType>& types = syntax_.flags()[flag].argTypes;
        std::vector<MString> values;
        for (MSyntax::MArgType type : types) {
            // Checked before each argument is taken: a flag with three types followed by only two
            // words reports "needs 3 arguments".
            if (i + 1 >= count) {
                MString message = MString("Flag ") + word + " needs ";
                message += static_cast<unsigned int>(types.size());
                message += types.size() == 1 ? " argument" : " arguments";
                fail(MStatus::kInvalidParameter, message);
                return;
            }
            // Advancing i consumes the word, so the outer loop will not see it again. It is not
            // tested with isFlagWord, so "-name" after a kString flag becomes that flag's value.
            const MString value = argList.asString(++i);
            const char* fault = typeFault(type, value);
            if (*fault) {
                fail(MStatus::kInvalidParameter,
                     MString("Invalid argument for flag ") + word + ": '" + value + "' is not " + fault);
                return;
            }
            values.push_back(value);
        }
        // Reached only when every argument has passed, so a set flag has exactly as many values as
        // it has types. A repeated flag replaces the earlier values: "-x 1 -x 2" keeps 2 for a
        // flag with one argument.
        flagSet_[flag] = true;
        flagArgs_[flag] = values;
    }

    // Counts are judged once all words are read. With a minimum of 1 and a maximum of 2, three
    // objects give "Too many objects: 3 given, at most 2" and none gives "Too few objects: 0
    // given, at least 1".
    const unsigned int given = objects_.length();
    if (syntax_.objectFormat() == MSyntax::kNone && given > 0) {
        fail(MStatus::kInvalidParameter, MString("Unexpected argument: ") + objects_[0]);
    } else if (syntax_.objectFormat() != MSyntax::kNone && given > syntax_.maxObjects()) {
        MString message("Too many objects: ");
        message += given;
        message += " given, at most ";
        message += syntax_.maxObjects();
        fail(MStatus::kInvalidParameter, message);
    } else if (syntax_.objectFormat() != MSyntax::kNone && given < syntax_.minObjects()) {
        MString message("Too few objects: ");
        message += given;
        message += " given, at least ";
        message += syntax_.minObjects();
        fail(MStatus::kInvalidParameter, message);
    }
}

bool MArgParser::isFlagSet(const char* flag, MStatus* ReturnStatus) const
{
    const int index = syntax_.flagIndex(flag);
    if (index < 0) {
        report(ReturnStatus, MStatus(MStatus::kInvalidParameter,
                                     MString("isFlagSet: no flag ") + (flag ? flag : "") + " in the syntax"));
        return false;
    }
    report(ReturnStatus, MStatus::kSuccess);
    // False with kSuccess means the flag is known but was not given; an unknown flag returned
    // false with kInvalidParameter above.
    return flagSet_[index];
}

unsigned int MArgParser::numberOfFlagsUsed() const
{
    // Counts distinct flags, not occurrences, and leaves out the built-in query and edit words,
    // which have no slot in flagSet_.
    unsigned int used = 0;
    for (bool set : flagSet_)
        used += set ? 1u : 0u;
    return used;
}

const MString* MArgParser::flagArgument(const char* flag, unsigned int index, MStatus& status) const
{
    const int which = syntax_.flagIndex(flag);
    // The order of the tests matters: which must be valid before it indexes flagSet_ or flagArgs_.
    if (which < 0 || !flagSet_[which] || index >= flagArgs_[which].size()) {
        status = MStatus(MStatus::kFailure,
                         MString("getFlagArgument: flag ") + (flag ? flag : "") + " has no argument there");
        return nullptr;
    }
    status = MStatus::kSuccess;
    // Points into the parser's own storage, so it must not outlive the parser.
    return &flagArgs_[which][index];
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, double& result) const
{
    MStatus status;
    if (const MString* value = flagArgument(flag, index, status)) {
        // Parsing checked the word against the flag's declared type, which need not be the type
        // asked for here, so it is checked again. On failure result keeps the caller's value,
        // which lets callers preset a default.
        if (!value->isDouble())
            return MStatus(MStatus::kInvalidParameter, "getFlagArgument: not a number");
        result = value->asDouble();
    }
    return status;
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, int& result) const
{
    MStatus status;
    if (const MString* value = flagArgument(flag, index, status)) {
        if (!value->isInt())
            return MStatus(MStatus::kInvalidParameter, "getFlagArgument: not an integer");
        result = value->asInt();
    }
    return status;
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, unsigned int& result) const
{
    MStatus status;
    if (const MString* value = flagArgument(flag, index, status)) {
        // The sign is tested before the cast, which would turn -1 into a huge unsigned value.
        if (!value->isInt() || value->asInt() < 0)
            return MStatus(MStatus::kInvalidParameter, "getFlagArgument: not a non-negative integer");
        result = static_cast<unsigned int>(value->asInt());
    }
    return status;
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, bool& result) const
{
    MStatus status;
    if (const MString* value = flagArgument(flag, index, status)) {
        // A one-word MArgList lends its asBool() conversion; the answer goes through a local so
        // that result stays untouched on failure.
        MArgList one;
        one.addArg(*value);
        MStatus converted;
        const bool answer = one.asBool(0, &converted);
        if (converted.error())
            return converted;
        result = answer;
    }
    return status;
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, MString& result) const
{
    MStatus status;
    if (const MString* value = flagArgument(flag, index, status))
        result = *value;
    return status;
}

MString MArgParser::flagArgumentString(const char* flag, unsigned int index, MStatus* ReturnStatus) const
{
    MString result;
    // The type of result selects the getFlagArgument overload. On failure the empty string is
    // returned, so the status is needed to tell that from an empty argument.
    report(ReturnStatus, getFlagArgument(flag, index, result));
    return result;
}

double MArgParser::flagArgumentDouble(const char* flag, unsigned int index, MStatus* ReturnStatus) const
{
    double result = 0.0;
    report(ReturnStatus, getFlagArgument(flag, index, result));
    return result;
}

MStatus MArgParser::getObjects(MStringArray& result) const
{
    // Succeeds whatever the parse did; after a bad flag it holds only the objects that came before
    // it, so check the constructor's status first.
    result = objects_;
    return MStatus::kSuccess;
}

bool MArgParser::isQuery(MStatus* ReturnStatus) const
{
    report(ReturnStatus, MStatus::kSuccess);
    // Can be true only when the syntax enabled queries.
    return query_;
}

bool MArgParser::isEdit(MStatus* ReturnStatus) const
{
    report(ReturnStatus, MStatus::kSuccess);
    return edit_;
}
