// The window face as a module of its own: the lookup window, the application
// object and the platform over Qt, in a shared object that the msgscout
// executable loads only when the window opens. So a command-line run loads
// none of Qt's libraries.
#pragma once

// The module's entry point, looked up by this name after loading: the platform's
// entry (AfxWinMain) for the application object that the module's statics built.
extern "C" int msgscoutWindowMain(int argc, char** argv);
inline constexpr const char* windowEntryName = "msgscoutWindowMain";
inline constexpr const char* windowModuleName = "msgscout-window.so";

// Executable side: finds the module beside the program (the installed layout,
// then the build tree's), loads it and runs its entry point. A module that is
// missing or cannot be loaded gives one line on standard error and -1.
int runWindowModule(int argc, char** argv);
