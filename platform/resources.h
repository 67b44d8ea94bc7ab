// The program's resources: files of res/ embedded into the binary at build time.
#pragma once

#include <optional>
#include <string_view>

#include "platform/resource_script.h"

// The bytes of the embedded file of that name (as the resource script names it).
std::optional<std::string_view> AfxFindResourceFile(std::string_view name);

// The program's resource script, parsed once. Throws ResourceScriptError when it
// cannot be read.
const ResourceScript& AfxResourceScript();
