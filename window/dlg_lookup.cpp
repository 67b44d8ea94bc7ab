#include "window/dlg_lookup.h"

#include <new>
#include <stdexcept>
#include <string>

#include "platform/diagnostics.h"
#include "platform/system.h"
#include "platform/win_app.h"
#include "platform/window_class.h"
#include "table/cache_file.h"
#include "table/exceptions.h"
#include "table/header_scan.h"
#include "table/rows.h"
#include "table/word_map.h"
#include "window/start_ahead.h"

namespace {

constexpr UINT IDD_LOOKUP = 100;
constexpr const char* lpszWarningCaption = "Msg Scout";

// The scan's view of the window: its warning is the window's box, its
// diagnostic line the platform's diagnostic output.
class WindowScanServices : public SystemScanServices {
public:
    explicit WindowScanServices(CWnd& owner) : m_owner(owner) {}
    void warn(const std::string& text, const std::string& caption, unsigned style) override
    {
        m_owner.MessageBox(text.c_str(), caption.c_str(), style);
    }
    void trace(const std::string& line) override { AfxOutputDebugString(line); }

private:
    CWnd& m_owner;
};

// What went wrong, in words for the warning box.
std::string causeOf(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "not enough memory";
    return error.what();
}

}  // namespace

short CDlgLookUp::bRegistered = 0;

BEGIN_MESSAGE_MAP(CDlgLookUp, CDialog)
    ON_WM_CLOSE()
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDlgLookUp::CDlgLookUp()
{
    if (bRegistered == 0)
        bRegistered = static_cast<short>(RegisterMyClass());
    Create(IDD_LOOKUP);
}

CDlgLookUp::~CDlgLookUp()
{
    // The window goes when the program ends, and the process ends right
    // after: freeing the table record by record then (a millisecond and more
    // for the largest cache) would buy nothing. The last window's table is
    // kept until the end of the process, still reachable, so no leak checker
    // counts it; one kept before is freed now, so a process that makes many
    // windows (the tests) keeps one table at most. The table's own destructor
    // is unchanged for every other owner.
    static CMapWordToOb* pKeptUntilExit = nullptr;
    delete pKeptUntilExit;
    pKeptUntilExit = pMap.release();
    DestroyWindow();
}

int CDlgLookUp::RegisterMyClass()
{
    WNDCLASS wndcls;
    wndcls.style = 0;
    wndcls.lpfnWndProc = DefDlgProc;
    wndcls.cbClsExtra = 0;
    wndcls.cbWndExtra = DLGWINDOWEXTRA;
    wndcls.hInstance = AfxGetInstanceHandle();
    wndcls.hIcon = LoadIcon(wndcls.hInstance, "MSGSCOUT_ICON");
    wndcls.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wndcls.hbrBackground = COLOR_WINDOW + 1;
    wndcls.lpszMenuName = nullptr;
    wndcls.lpszClassName = "MSGSCOUTCLASS";
    return RegisterClass(&wndcls);
}

BOOL CDlgLookUp::OnInitDialog()
{
    // One name for both uses: a MSGSCOUT.JNK copied from DOS loads, and a
    // store after Yes rewrites that same file.
    archiveName = cacheFileInCurrentDirectory();
    try {
        // Loaded ahead, on a thread begun as the program started, when that
        // load read this same file; else loaded now. Its failure is told here.
        pMap = loadCacheAtStart(archiveName);
    } catch (const std::exception& error) {
        // A cache that opens but cannot be read is no reason to stop: say why,
        // then go on as if it were missing. The file stays until the user says Yes.
        const std::string text = "The cache file " + archiveName + " is damaged and was not loaded:\n" + causeOf(error) + ".";
        MessageBox(text.c_str(), lpszWarningCaption, MB_OK | MB_ICONEXCLAMATION);
        pMap.reset();
    }
    if (!pMap) {
        const int ret = MessageBox("Cannot find file MSGSCOUT.JNK.\n Should I create it?", "MsgScout", MB_YESNO | MB_ICONQUESTION);
        pMap = std::make_unique<CMapWordToOb>();
        // Only a whole scan is stored. A table left by a scan that failed (no
        // header, a header that would not open, a read error half way, a full
        // table) would be loaded silently by every later start, which would
        // then never see the header put right; without the cache, the next
        // start asks again and scans again.
        const int bScanned = buildMap();
        if (ret == IDYES && bScanned == 1)
            storeMap();
    }
    fileListBox();
    return TRUE;
}

void CDlgLookUp::storeMap()
{
    try {
        storeCache(archiveName, *pMap);
    } catch (const std::exception& error) {
        // The table is built all the same; only later starts miss the cache.
        const std::string text = "The cache file " + archiveName + " could not be written:\n" + causeOf(error) + ".";
        MessageBox(text.c_str(), lpszWarningCaption, MB_OK | MB_ICONEXCLAMATION);
    }
}

int CDlgLookUp::buildMap()
{
    WindowScanServices services(*this);
    // Each failure leaves part of the table: shown in the list, never stored.
    const std::string notStored = "\n" + archiveName + " was not written; the next start asks again.";
    const std::string outOfMemory = "Not enough memory to read all of windows.h.\nThe list shows the messages read before." + notStored;
    try {
        return ::buildMap(*pMap, services);
    } catch (const CFileException& error) {
        const std::string text = "windows.h could not be read to its end:\n" + causeOf(error) +
                                 ".\nThe list shows the messages read before." + notStored;
        MessageBox(text.c_str(), lpszWarningCaption, MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::length_error&) {
        const std::string text = "windows.h names more messages than the table can hold (" +
                                 std::to_string(CMapWordToOb::nMaxCount) + ").\nThe list shows the first ones read." +
                                 notStored;
        MessageBox(text.c_str(), lpszWarningCaption, MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::bad_alloc&) {
        MessageBox(outOfMemory.c_str(), lpszWarningCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    return 0;
}

void CDlgLookUp::fileListBox()
{
    const WORD b = LOWORD(static_cast<DWORD>(GetDialogBaseUnits()));
    const auto stops = static_cast<short>((b / 4) * 2 * 30);
    CListBox* list = MessageTextList();
    if (list == nullptr)
        return;
    list->SetTabStops(stops);
    list->SetRedraw(FALSE);
    // The not-found row, then each entry's row in the table's walk order, added
    // in one step: made and put in the list's order ahead, beside the cache's
    // load, or made now. Rows of any length: a name longer than the old
    // 80-character row buffer is shown whole, and OnOK's search by the whole
    // row still lands on it.
    list->AddStrings(listRowsAtStart(*pMap));
    list->SetRedraw(TRUE);
}

void CDlgLookUp::OnCancel() { delete this; }

void CDlgLookUp::OnClose() { OnCancel(); }
