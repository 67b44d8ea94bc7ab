// The lookup command: the typed number's row, or the not-found row and a beep.
#include "platform/system.h"
#include "table/message_id.h"
#include "table/messages.h"
#include "table/rows.h"
#include "window/dlg_lookup.h"

namespace {

constexpr int IDC_MESSAGEID = 102;
constexpr int nTextSize = 20;

// One box for every kind of invalid entry: a failed decimal read, an empty
// field, text the hexadecimal rules reject.
void invalidEntry(CWnd& owner)
{
    owner.MessageBox("Invalid Message Id.", "Msg Scout", MB_OK | MB_ICONEXCLAMATION);
}

// The entry stays as typed but selected, so the next number typed replaces it
// (rather than making "zz5" of "zz"); the focus stays where it was.
class SelectEntryWhenDone {
public:
    explicit SelectEntryWhenDone(CEdit* edit) : m_edit(edit) {}
    ~SelectEntryWhenDone()
    {
        if (m_edit != nullptr)
            m_edit->SetSel(0, -1);
    }
    SelectEntryWhenDone(const SelectEntryWhenDone&) = delete;
    SelectEntryWhenDone& operator=(const SelectEntryWhenDone&) = delete;

private:
    CEdit* m_edit;
};

}  // namespace

void CDlgLookUp::OnOK()
{
    const SelectEntryWhenDone selectEntry(MessageIDEdit());
    WORD messageId = 0;
    if (DecimalCheck()->GetCheck()) {
        BOOL bRet = FALSE;
        messageId = static_cast<WORD>(GetDlgItemInt(IDC_MESSAGEID, &bRet, FALSE));
        if (!bRet) {
            invalidEntry(*this);
            return;
        }
    } else {
        char text[nTextSize];
        if (GetDlgItemText(IDC_MESSAGEID, text, nTextSize) == 0) {
            invalidEntry(*this);
            return;
        }
        const std::optional<WORD> parsed = parseMessageId(text, false);
        if (!parsed) {
            invalidEntry(*this);
            return;
        }
        messageId = *parsed;
    }

    if (const CMessages* pMessage = LookupMessage(*pMap, messageId)) {
        // The whole row, not the bare name: a name filed under several numbers,
        // or two names that differ only in case, would otherwise select the
        // first such row, which may be another number's.
        MessageTextList()->SelectString(-1, formatRow(pMessage->messageText, messageId));
    } else {
        MessageTextList()->SelectString(-1, lpszNotFound);
        MessageBeep(0);
    }
}
