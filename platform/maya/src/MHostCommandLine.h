// Splits command-line text ("name -flag value object; ...") into statements of words.
#ifndef MAYA_MHOSTCOMMANDLINE_H
#define MAYA_MHOSTCOMMANDLINE_H

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <vector>

// Words are separated by white space; a double-quoted word may hold spaces,
// ";" and the escapes \" \\ \n \t. Statements end at ";" outside quotes.
// Empty statements are dropped.
MStatus splitCommandLine(const MString& line, std::vector<std::vector<MString>>& statements);

#endif
