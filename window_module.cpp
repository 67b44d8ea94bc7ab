/*
 * Opens the window by loading a shared object at run time and handing it the program's arguments.
 * The paths to try are built from the running executable's own location, and the first that exists
 * is the only one loaded: if loading it fails, the next is not tried. Once the entry point runs,
 * its result is passed back unchanged.
 */
#include "window_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where the module lies from the program's own folder: installed, bin/ and
// lib/msgscout/ under one prefix (MSGSCOUT_MODULE_DIR, set by the build from the
// install directories); in the build tree, lib/msgscout/ beside the program.
std::vector<fs::path> moduleCandidates()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // The empty list makes runWindowModule report the module as missing, with the unreadable link
    // as the reason.
    if (error)
        return {};
    const fs::path folder = program.parent_path();
    // Folds ".." by text alone, without touching the disk: /usr/bin with ../lib/msgscout becomes
    // /usr/lib/msgscout.
    return {(folder / MSGSCOUT_MODULE_DIR / windowModuleName).lexically_normal(),
            folder / "lib" / "msgscout" / windowModuleName};
}

int fail(const std::string& program, const std::string& why)
{
    std::fprintf(stderr, "%s: cannot open the window: %s; the command line (%s --help) works without it\n",
                 program.c_str(), why.c_str(), program.c_str());
    return -1;
}

}  // namespace

int runWindowModule(int argc, char** argv)
{
    const std::string program =
        argc > 0 && argv[0] != nullptr ? fs::path(argv[0]).filename().string() : std::string("msgscout");
    const std::vector<fs::path> candidates = moduleCandidates();
    const fs::path* found = nullptr;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // With an error code this gives false instead of throwing, so a path that cannot be
        // examined is passed over like a missing one.
        if (fs::exists(candidate, error)) {
            found = &candidate;
            break;
        }
    }
    if (found == nullptr) {
        std::string folders;
        for (const fs::path& candidate : candidates)
            folders += (folders.empty() ? "" : " or ") + candidate.parent_path().string();
        return fail(program, std::string("its module ") + windowModuleName + " is missing (looked in " +
                                 (folders.empty() ? std::string("no folder: /proc/self/exe unreadable") : folders) + ")");
    }
    // Never closed: the window system stays loaded until the process ends.
    void* module = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // Reading the message also clears it, so it is fetched once and kept.
        const char* why = dlerror();
        return fail(program, std::string("its module could not be loaded: ") + (why ? why : found->string()));
    }
    auto* entry = reinterpret_cast<int (*)(int, char**)>(dlsym(module, windowEntryName));
    if (entry == nullptr)
        return fail(program, "its module " + found->string() + " has no entry point " + windowEntryName);
    return entry(argc, argv);
}
