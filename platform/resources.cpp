/*
 * Finds embedded files by name and keeps one parsed resource script, built on first request from
 * the override text or, when that is empty, the embedded script.
 */
#include "platform/resources.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/embedded_files.h"
#include "platform/hooks.h"

namespace {

constexpr const char* scriptFileName = "msgscout.rc";

struct ScriptState {
    std::string overrideText;  // tests' replacement; empty: the embedded script
    std::unique_ptr<ResourceScript> parsed;
};

ScriptState& state()
{
    static ScriptState s;
    return s;
}

}  // namespace

std::optional<std::string_view> AfxFindResourceFile(std::string_view name)
{
    for (const EmbeddedFile& file : AfxEmbeddedFiles())
        if (name == file.name)
            return std::string_view(reinterpret_cast<const char*>(file.data), file.size);
    return std::nullopt;
}

const ResourceScript& AfxResourceScript()
{
    ScriptState& s = state();
    if (!s.parsed) {
        std::string_view text = s.overrideText;
        if (text.empty()) {
            const auto embedded = AfxFindResourceFile(scriptFileName);
            if (!embedded)
                throw ResourceScriptError(std::string(scriptFileName) + " is not in the program");
            text = *embedded;
        }
        // Stored only once the parse has succeeded: if parseResourceScript throws, parsed stays
        // null and the next call tries again.
        s.parsed = std::make_unique<ResourceScript>(parseResourceScript(text));
    }
    return *s.parsed;
}

void AfxSetResourceScript(std::string text)
{
    ScriptState& s = state();
    s.overrideText = std::move(text);
    // Ends the life of the script that earlier AfxResourceScript calls returned by reference; the
    // next call parses afresh.
    s.parsed.reset();
}
