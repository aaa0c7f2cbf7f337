// Where the thumbnailer's tests find their files and the program, compiled into one small
// generated source (see host/tests/unit/test_locations.h for why).
#pragma once

namespace vorn::thumb::test {

const char* fixtures_dir();     // the model files the test kit writes for these tests
const char* regressions_dir();  // inputs that once made a reader fail
const char* thumbnailer();      // the built program

}  // namespace vorn::thumb::test
