// The resource script: dialog templates and icons kept as text in the familiar
// .rc form, read at run time. Plain C++, so the parser is tested without a display.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

// The window classes a control of a template can be.
enum class ControlClass { Static, Edit, Button, ListBox };

struct DialogControl {
    ControlClass controlClass = ControlClass::Static;
    std::string text;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = 0;                   // WS_CHILD | WS_VISIBLE and the statement's own defaults included
};

struct DialogTemplate {
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units; cx, cy the client area
    DWORD style = 0;
    std::string caption;
    int pointSize = 0;  // 0: no FONT statement
    std::string faceName;
    std::string className;  // empty: the platform's own dialog class
    std::vector<DialogControl> controls;  // template order, which is also the Tab order
};

struct ResourceScript {
    std::map<int, DialogTemplate> dialogs;
    std::map<std::string, std::string> icons;  // resource name -> file name
};

class ResourceScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the statements this platform knows (DIALOG with STYLE, CAPTION, FONT,
// CLASS and its controls; ICON); comments and preprocessor lines are skipped.
// Throws ResourceScriptError naming the line of the first thing it cannot read.
ResourceScript parseResourceScript(std::string_view text);
