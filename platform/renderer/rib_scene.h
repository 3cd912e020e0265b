// Running whole RIB files through the current context, as the scene tools do:
// each file is read (standard input for "-"), parsed and run request by
// request, and every message is printed on standard error as
// "<tool>: <file>:<line>: <request>: <message>".
#ifndef RIB_SCENE_H
#define RIB_SCENE_H

#include <string>

// Installs the error handler that prints with the tool's name and the location
// of the request being run; call before RiBegin.
void RibSceneBegin(const std::string& toolName);
// Reads and runs one scene file, or standard input for "-".
void RibRunScene(const std::string& path);
// Prints "<tool>: <text>" on standard error.
void RibScenePrint(const std::string& text);
// Messages of error severity so far (syntax errors, failed calls, unreadable files).
int RibSceneErrors();

#endif
