# Writes the test updater's settings: cmake -DOUT=... -DHOST=... -DPIN_FILE=... -P write-config.cmake
file(READ "${PIN_FILE}" pin)
string(STRIP "${pin}" pin)
file(WRITE "${OUT}" "// Made by the build: the test updater talks to the tests' own server and trusts test publisher A.
#include \"BuildConfig.h\"

namespace build_config {
extern const char* const kUpdateHost = \"${HOST}\";
extern const char* const kPublisherSha256 = \"${pin}\";
}  // namespace build_config
")
