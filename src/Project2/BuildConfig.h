// Settings fixed when the updater is built; each executable links its own definitions.
#pragma once

namespace build_config {
// Host of the game's web server, with ":port" only in test and demo builds.
extern const char* const kUpdateHost;
// Built-in publisher identity; the settings file beside the updater may replace it.
extern const char* const kPublisherSha256;
}  // namespace build_config
