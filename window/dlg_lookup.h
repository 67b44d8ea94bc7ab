// CDlgLookUp, the lookup window: the program's one window. Creating it does the
// whole start-up (cache file or header scan, then the list).
#pragma once

#include <memory>
#include <string>

#include "platform/wnd.h"
#include "table/cache_file.h"

class CMapWordToOb;

class CDlgLookUp : public CDialog {
public:
    CDlgLookUp();
    ~CDlgLookUp() override;

    CEdit* MessageIDEdit() const { return static_cast<CEdit*>(GetDlgItem(102)); }
    CButton* DecimalCheck() const { return static_cast<CButton*>(GetDlgItem(103)); }
    CButton* LookupButton() const { return static_cast<CButton*>(GetDlgItem(IDOK)); }
    CButton* CancelButton() const { return static_cast<CButton*>(GetDlgItem(IDCANCEL)); }
    CListBox* MessageTextList() const { return static_cast<CListBox*>(GetDlgItem(104)); }

    void fileListBox();
    int buildMap();  // 1 when the header was scanned to its end, 0 when not (after its warning)

    void OnOK();      // the lookup command
    void OnCancel();  // destroys the window object; nothing may touch it afterwards
    void OnClose();

private:
    static int RegisterMyClass();
    BOOL OnInitDialog() override;
    void storeMap();

    std::unique_ptr<CMapWordToOb> pMap;  // null until start-up loads or creates the table
    std::string archiveName = cacheFileName;  // the cache file's name as found at start-up
    static short bRegistered;

    DECLARE_MESSAGE_MAP()
};
