// The signature check against the build's test certificates, and the hold on the checked file.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TestSupport.h"
#include "Trust.h"

namespace {

using testing_support::ReadFile;
using testing_support::TTempDir;
using testing_support::WriteFile;

// Each pin is parsed by itself and gives its first key. A pin that does not parse throws from
// value(), which fails the test. An empty list gives an identity without keys, which the parser
// never returns for the empty texts in its own tests, so it has to be built here.
trust::TPublisherIdentity Pins(const std::vector<std::string>& pins) {
    trust::TPublisherIdentity identity;
    for (const std::string& pin : pins) identity.keys.push_back(trust::ParsePublisherIdentity(pin).value().keys.at(0));
    return identity;
}

struct SignatureCase {
    const char* name;
    const char* fixture;   // nullptr: the file below, made in a fresh folder
    const char* made;      // nullptr with no fixture: no file at all
    std::vector<std::string> pins;
    bool expected;
};

class IsSignedByPublisherTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(IsSignedByPublisherTest, AnswersForTheFileAndThePins) {
    const SignatureCase& c = GetParam();
    TTempDir dir;
    // Stands when there is no fixture. A fixture replaces it and is checked where it lies; with
    // neither a fixture nor content, nothing is written and the path names no file.
    std::string path = dir.Path() + "dravik.exe";
    if (c.fixture != nullptr)
        path = c.fixture;
    else if (c.made != nullptr)
        WriteFile(path, c.made);

    const THandleOwner file = trust::OpenForCheck(path);
    // Opening says nothing about the signature: unsigned and even empty files must give a valid
    // handle. In the "NoFile" case the invalid handle goes on into the check, which must answer
    // false.
    EXPECT_EQ(file.Valid(), c.fixture != nullptr || c.made != nullptr);
    const trust::TPublisherIdentity identity = Pins(c.pins);
    EXPECT_EQ(trust::IsSignedByPublisher(path, file.Get(), identity), c.expected);
    // The handle serves again: the first check left nothing behind that changes the answer.
    EXPECT_EQ(trust::IsSignedByPublisher(path, file.Get(), identity), c.expected);
}

// "EmptyFile" and "NoFile" differ by the pointer: "" is not null, so a file of zero bytes is
// written, while nullptr writes none. "EmptyIdentity" uses a file that passes with kPinA, which
// shows that an empty list of pins means nobody and not everybody.
INSTANTIATE_TEST_SUITE_P(
    Files, IsSignedByPublisherTest,
    ::testing::Values(
        SignatureCase{"SignedByThePinnedKey", fixtures::kTestGameSignedA, nullptr, {fixtures::kPinA}, true},
        SignatureCase{"RenewedCertificateOnThePinnedKey", fixtures::kTestGameSignedARenewed, nullptr,
                      {fixtures::kPinA}, true},
        SignatureCase{"SignedByAnotherPublisher", fixtures::kTestGameSignedB, nullptr, {fixtures::kPinA}, false},
        SignatureCase{"SignerAmongSeveralPins", fixtures::kTestGameSignedB, nullptr,
                      {fixtures::kPinA, fixtures::kPinB}, true},
        SignatureCase{"Unsigned", fixtures::kTestGameUnsigned, nullptr, {fixtures::kPinA}, false},
        SignatureCase{"CodeChangedAfterSigning", fixtures::kTestGameModifiedA, nullptr, {fixtures::kPinA}, false},
        SignatureCase{"SignatureValueSpoiled", fixtures::kTestGameBadSignatureA, nullptr, {fixtures::kPinA}, false},
        // The digest of the changed file written into the signed content, whose signature no longer holds.
        SignatureCase{"CodeChangedAndSignedDigestRewritten", fixtures::kTestGameForgedDigestA, nullptr,
                      {fixtures::kPinA}, false},
        SignatureCase{"NoProgramAtAll", nullptr, "MZ ceci n'est pas un programme", {fixtures::kPinA}, false},
        SignatureCase{"EmptyFile", nullptr, "", {fixtures::kPinA}, false},
        SignatureCase{"NoFile", nullptr, nullptr, {fixtures::kPinA}, false},
        SignatureCase{"EmptyIdentity", fixtures::kTestGameSignedA, nullptr, {}, false}),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

// TRUE makes the copy fail if the target already exists. The function returns void because the
// fatal assertions of GoogleTest need it, and a failure here leaves this function only, not the
// test that called it.
void CopyFixture(const char* fixture, const std::string& to) {
    ASSERT_TRUE(::CopyFileA(fixture, to.c_str(), TRUE)) << ::GetLastError();
}

TEST(OpenForCheck, HeldFileCanBeReadAndStartedButNotChanged) {
    TTempDir dir;
    const std::string path = dir.Path() + "dravik.exe";
    const std::string other = dir.Path() + "other.exe";
    CopyFixture(fixtures::kTestGameSignedA, path);
    CopyFixture(fixtures::kTestGameSignedB, other);
    {
        // Holds the file until the end of this block. The replacement and deletion after the block
        // succeed only because the owner has closed its handle by then.
        const THandleOwner held = trust::OpenForCheck(path);
        ASSERT_TRUE(held.Valid());

        // The owner returned is a temporary that closes at the end of each check, so an open that
        // succeeds does not stand in the way of the next one.
        const auto open = [&](DWORD access, DWORD share) {
            return THandleOwner(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
        };
        // The new open tolerates everything on its side, so a refusal can only come from the share
        // mode of the held handle.
        const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        EXPECT_FALSE(open(GENERIC_WRITE, shareAll).Valid());
        // Read directly after the failed open, before another call can overwrite it. A sharing
        // violation, and not a denied access, shows that the hold is the cause and not the
        // permissions of the file.
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // Delete access is what removing or renaming the file needs, so the next three checks rest
        // on the same refusal.
        EXPECT_FALSE(open(DELETE, shareAll).Valid());
        EXPECT_FALSE(::DeleteFileA(path.c_str()));
        EXPECT_FALSE(::MoveFileA(path.c_str(), (dir.Path() + "moved.exe").c_str()));
        EXPECT_FALSE(::MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        // This open shares reading only, so it succeeds only if the held handle itself has neither
        // write nor delete access.
        EXPECT_TRUE(open(GENERIC_READ, FILE_SHARE_READ).Valid());
        EXPECT_TRUE(open(GENERIC_READ, shareAll).Valid());
        EXPECT_TRUE(trust::IsSignedByPublisher(path, held.Get(), Pins({fixtures::kPinA})));

        // The checked file is started while still held, so that nothing can swap it in between.
        std::string commandLine = "\"" + path + "\" un  deux";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // The command line goes in as data() because the parameter is not const. Handles are not
        // inherited, so the child does not carry the hold on, and its current folder is the
        // temporary one that it reports below.
        ASSERT_TRUE(::CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     dir.Path().c_str(), &startup, &info))
            << ::GetLastError();
        // Both handles belong to the caller once the process is created, so each gets an owner.
        const THandleOwner process(info.hProcess), thread(info.hThread);
        ASSERT_EQ(::WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
        // Starts at 1 so that a failed query cannot pass for a successful exit.
        DWORD exitCode = 1;
        ::GetExitCodeProcess(process.Get(), &exitCode);
        EXPECT_EQ(exitCode, 0u);
        // Path() ends with a separator and the folder reported by the program does not, so the
        // last character is dropped.
        const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
        // The two blanks between "un" and "deux" must arrive as they were given, which fails if
        // the arguments are split and joined again on the way.
        EXPECT_EQ(ReadFile(path + ".run.txt"), "un  deux\n" + folder + "\n");
    }
    // Released, the file is everyone's again.
    EXPECT_TRUE(::MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

TEST(OpenForCheck, MissingFileGivesAnInvalidOwner) {
    TTempDir dir;
    const THandleOwner held = trust::OpenForCheck(dir.Path() + "absent.exe");
    EXPECT_FALSE(held.Valid());
    // The folder exists and only the file is missing, hence this code and not the one for a
    // missing path. It must also survive the return of the owner.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
