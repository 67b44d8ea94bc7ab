// Private to the platform: what its parts tell one another. No Qt here.
#pragma once

#include <optional>
#include <string>

#include "platform/hooks.h"
#include "platform/win_types.h"

// The resource file behind an icon handle.
std::optional<std::string> AfxIconFileName(HICON hIcon);

// The real message box, owned by the window of hOwner (may be null).
int AfxShowMessageBox(HWND hOwner, const MessageBoxRequest& request);
