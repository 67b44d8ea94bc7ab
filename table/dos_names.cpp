/*
 * Tries the exact name with one lstat first, and reads through the whole directory for a match in
 * another case only when that fails.
 */
#include "table/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "table/char_class.h"

bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return equalIgnoringCase(a, b); }

std::optional<std::string> entryNamedIgnoringCase(const std::string& directory, std::string_view name)
{
    // An empty directory gives an empty prefix, so the bare name is looked up.
    const std::string prefix = directory.empty() ? std::string() : directory.back() == '/' ? directory : directory + '/';
    struct stat info;
    if (::lstat((prefix + std::string(name)).c_str(), &info) == 0)
        return std::string(name);

    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        // This view lasts only until the next readdir, so a match is copied.
        const std::string_view candidate = entry->d_name;
        if (sameNameIgnoringCase(candidate, name) && (!found || candidate < *found))
            found = std::string(candidate);
    }
    return found;
}
