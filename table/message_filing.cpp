#include "table/message_filing.h"

#include <memory>
#include <utility>

#include "table/header_scan.h"
#include "table/messages.h"
#include "table/word_map.h"

void fileMessage(CMapWordToOb& map, WORD id, std::string_view name)
{
    CObject* existing = nullptr;
    if (map.Lookup(id, existing) && existing->GetRuntimeClass() == &CMessages::classCMessages) {
        auto* record = static_cast<CMessages*>(existing);
        record->messageText.assign(msgType);
        record->messageText.append(name);
        return;
    }
    auto fresh = std::make_unique<CMessages>();
    fresh->messageText.reserve(msgType.size() + name.size());
    fresh->messageText.assign(msgType);
    fresh->messageText.append(name);
    map.SetAt(id, std::move(fresh));
}
