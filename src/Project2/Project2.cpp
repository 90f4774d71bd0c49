// The program entry: one updater per Windows session, then the update dialog.
#include <windows.h>

#include "Forms.h"
#include "Texts.h"
#include "Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ::SetLastError(0);
    // A marker, not a lock: the handle is held until the process ends, whichever way.
    ::CreateMutexA(nullptr, FALSE, texts::kMutexName);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return 0;

    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception& e) {
        // A start that cannot complete (an unreadable form description, no window).
        ::MessageBoxA(nullptr, e.what(), Application->Title().c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return 1;
    }
    return 0;
}
