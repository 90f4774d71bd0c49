// The update dialog: backup of the game, download with progress, check and start of the new game.
#pragma once
#include <cstdint>
#include <string>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "IdAntiFreeze.h"
#include "IdHTTP.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* owner) : TForm(owner) {}
    const char* FormClassName() const override { return "TForm1"; }

    // Components, made by the form description.
    TIdHTTP* IdHTTP1 = nullptr;
    TButton* Button1 = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TIdAntiFreeze* IdAntiFreeze1 = nullptr;
    TTimer* Timer1 = nullptr;
    TLabel* Label1 = nullptr;

    // Handlers bound by name in the form description.
    void Button1Click(TObject* Sender);
    void FormCreate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void FormShow(TObject* Sender);

    // Fetches url into fileName, then checks and starts the game (and ends the process).
    // Returns after a failure, which it has reported. Throws EFCreateError when the file
    // cannot be created.
    void DownloadAndLaunch(const std::string& url, const std::string& fileName);
    void IdHTTP1Work(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCount);
    void IdHTTP1WorkBegin(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCountMax);

    // Starts GameDir + "dravik.exe" with these parameters when it carries the publisher's
    // signature, then ends the process; otherwise shows the failure text and returns.
    void LaunchVerifiedGame(const std::string& parameters);

protected:
    void DescribePublished(TPublishedTable& table) override;

private:
    bool updating_ = false;
};

extern TForm1* Form1;
extern std::string GameDir;
extern std::string TargetExeName;

namespace unit1 {
// An edge that centres a window of this outer size on a display of that size.
inline int CentredEdge(int display, int outer) { return (display - outer) / 2; }  // rounds toward zero
// A 64-bit count as the bar takes it: its low 32 bits read as signed.
inline int32_t NarrowCount(int64_t count) { return static_cast<int32_t>(static_cast<uint32_t>(count)); }
// A file name that stays inside the game folder: no folder, drive, stream or wildcard.
bool IsPlainFileName(const std::string& name);
// Whether the two names in the game folder name one file, as Windows resolves names.
bool SameFileInFolder(const std::string& folder, const std::string& a, const std::string& b);
// The download address for a host ("name" or "name:port").
std::string UpdateUrl(const std::string& host);
}  // namespace unit1
