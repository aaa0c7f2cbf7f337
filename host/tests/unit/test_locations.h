// Where the tests find the repository's files. The paths are compiled into one small generated
// source rather than into every test: they differ from clone to clone, and as compile definitions
// of each test they would keep the compiler cache from serving the tests of another clone.
#pragma once

namespace vorn::test {

const char* formats_file();  // formats.json
const char* bridge_file();   // bridge.json
const char* dist_dir();      // the UI build that the executable embeds

}  // namespace vorn::test
