#include "Unit1.h"

#include <shellapi.h>

#include <memory>

#include "BuildConfig.h"
#include "Dialogs.h"
#include "Trust.h"
#include "SysUtils.h"
#include "Texts.h"

TForm1* Form1 = nullptr;
std::string GameDir;
std::string TargetExeName;

namespace unit1 {

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:*?") == std::string::npos;
}

namespace {

std::wstring Wide(const std::string& s) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Windows drops trailing dots and blanks from a file name.
std::wstring Normalised(const std::string& name) {
    std::wstring w = Wide(name);
    while (!w.empty() && (w.back() == L'.' || w.back() == L' ')) w.pop_back();
    return w;
}

bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    THandleOwner h(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h && ::GetFileInformationByHandle(h.Get(), &info);
}

}  // namespace

bool SameFileInFolder(const std::string& folder, const std::string& a, const std::string& b) {
    const std::wstring wa = Normalised(a), wb = Normalised(b);
    if (::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE) ==
        CSTR_EQUAL)
        return true;
    // Short (8.3) names and the like: the same file under two names.
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return FileIdentity(folder + a, ia) && FileIdentity(folder + b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string UpdateUrl(const std::string& host) { return "http://" + host + texts::kGamePath; }

}  // namespace unit1

namespace {

// Marks an update as running for as long as the press that started it.
class TUpdateScope {
public:
    explicit TUpdateScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TUpdateScope() { flag_ = false; }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    bool& flag_;
};

bool HasPublisherSignature(const std::string& path, HANDLE file) {
    const auto identity =
        trust::ParsePublisherIdentity(trust::PublisherSetting(Application->ExeName(), build_config::kPublisherSha256));
    return identity && trust::IsSignedByPublisher(path, file, *identity);
}

}  // namespace

void TForm1::DescribePublished(TPublishedTable& table) {
    table.Field("IdHTTP1", IdHTTP1);
    table.Field("Button1", Button1);
    table.Field("ProgressBar1", ProgressBar1);
    table.Field("IdAntiFreeze1", IdAntiFreeze1);
    table.Field("Timer1", Timer1);
    table.Field("Label1", Label1);
    table.Method("Button1Click", this, &TForm1::Button1Click);
    table.Method("FormCreate", this, &TForm1::FormCreate);
    table.Method("Timer1Timer", this, &TForm1::Timer1Timer);
    table.Method("FormShow", this, &TForm1::FormShow);
}

void TForm1::FormCreate(TObject*) {
    const std::string exe = Application->ExeName();
    GameDir = ExtractFilePath(exe);
    TargetExeName = ParamCount() > 0 ? ParamStr(1) : texts::kGameName;
}

void TForm1::FormShow(TObject*) {
    const int displayWidth = Screen->Width();
    SetLeft(unit1::CentredEdge(displayWidth, Width()));
    const int displayHeight = Screen->Height();
    SetTop(unit1::CentredEdge(displayHeight, Height()));
}

void TForm1::Button1Click(TObject*) {
    // The button stays enabled while the download lets messages run: a second press
    // would otherwise start a second update over the first one's backup.
    if (updating_) return;
    TUpdateScope scope(updating_);

    Label1->SetCaption(texts::SDeletingBackup);
    // The name comes from the command line: it may only name a file of the game folder.
    if (!unit1::IsPlainFileName(TargetExeName)) {
        ShowMessage(texts::SFailure);
        return;
    }
    const std::string target = GameDir + TargetExeName;
    const std::string backup = GameDir + texts::kBackupName;
    if (FileExists(target) && !unit1::SameFileInFolder(GameDir, TargetExeName, texts::kBackupName)) {
        // A backup is only replaced by a real game: the leftover of a failed update
        // (a cut transfer, a rejected download) must not push it out.
        bool keepBackup = false;
        if (FileExists(backup)) {
            THandleOwner held = trust::OpenForCheck(target);
            keepBackup = !held || !HasPublisherSignature(target, held.Get());
        }
        if (!keepBackup) {
            ::DeleteFileA(backup.c_str());
            if (!RenameFile(target, backup)) {
                ShowMessage(texts::SFailure);
                return;
            }
        }
    }
    Label1->SetCaption(texts::SDownloading);
    DownloadAndLaunch(unit1::UpdateUrl(build_config::kUpdateHost), GameDir + texts::kGameName);
}

void TForm1::DownloadAndLaunch(const std::string& url, const std::string& fileName) {
    auto stream = std::make_unique<TFileStream>(fileName, TFileMode::fmCreate);
    bool downloaded = false;
    try {
        ProgressBar1->SetPosition(0);
        ProgressBar1->SetMax(0);
        ProgressBar1->SetStep(1);
        IdHTTP1->OnWork = TWorkEvent(this, &TForm1::IdHTTP1Work);
        IdHTTP1->OnWorkBegin = TWorkBeginEvent(this, &TForm1::IdHTTP1WorkBegin);
        IdHTTP1->Get(url, *stream);
        Label1->SetCaption(texts::SLaunching);
        downloaded = true;
    } catch (const Exception& e) {
        ShowMessage(texts::SErrorPrefix + e.Message);
        Label1->SetCaption(texts::SFailure);
    }
    stream.reset();
    if (downloaded) LaunchVerifiedGame(Application->ExeName());
}

void TForm1::IdHTTP1WorkBegin(TObject*, TWorkMode AWorkMode, int64_t AWorkCountMax) {
    if (AWorkMode != wmRead) return;
    ProgressBar1->SetMax(unit1::NarrowCount(AWorkCountMax));
}

void TForm1::IdHTTP1Work(TObject*, TWorkMode AWorkMode, int64_t AWorkCount) {
    if (AWorkMode != wmRead) return;
    ProgressBar1->SetPosition(unit1::NarrowCount(AWorkCount));
}

void TForm1::LaunchVerifiedGame(const std::string& parameters) {
    const std::string game = GameDir + texts::kGameName;
    // Held against writing from before the check until the shell has started it,
    // so that what starts is what was checked.
    THandleOwner held = trust::OpenForCheck(game);
    if (!held || !HasPublisherSignature(game, held.Get())) {
        Label1->SetCaption(texts::SFailure);
        return;
    }
    ::ShellExecuteA(nullptr, "open", game.c_str(), parameters.c_str(), GameDir.c_str(), SW_SHOWNORMAL);
    ::ExitProcess(0);
}

void TForm1::Timer1Timer(TObject*) {
    // The game in the folder may be a download that failed its check: check it here too.
    LaunchVerifiedGame("");
}
