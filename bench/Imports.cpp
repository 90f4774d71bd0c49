// A window program that does nothing but needs the same system libraries as the updater:
// the yardstick for what loading them costs at each start.
#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#include <commctrl.h>
#include <shellapi.h>
#include <wincrypt.h>
#include <wintrust.h>

// Taking the addresses is enough for the loader to bring each library in; nothing is called.
static const void* volatile kImports[] = {
    reinterpret_cast<const void*>(&BCryptOpenAlgorithmProvider), reinterpret_cast<const void*>(&InitCommonControlsEx),
    reinterpret_cast<const void*>(&CertOpenStore),               reinterpret_cast<const void*>(&GetStockObject),
    reinterpret_cast<const void*>(&ShellExecuteA),               reinterpret_cast<const void*>(&MessageBoxA),
    reinterpret_cast<const void*>(&WinVerifyTrust),              reinterpret_cast<const void*>(&WSAStartup),
};

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return kImports[0] == nullptr ? 1 : 0; }
