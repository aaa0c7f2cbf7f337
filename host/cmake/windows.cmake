# The Windows build: the portable core, the Windows backend's pieces that need no web view, the
# executable's resources, and their tests, which CTest runs under Wine.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# nlohmann/json is one folder of headers. Debian's copy is taken into the build folder so that the
# cross compiler sees it without the rest of the build machine's /usr/include.
find_path(VORN_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
file(COPY "${VORN_NLOHMANN_INCLUDE}/nlohmann" DESTINATION "${CMAKE_BINARY_DIR}/nlohmann-json")
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/nlohmann-json")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

include(cmake/formats.cmake)
include(cmake/bridge_words.cmake)
add_subdirectory(src)
add_subdirectory(src/platform/win32)

if(VORN_BUILD_TESTS)
  enable_testing()
  # GoogleTest built for the target from Debian's source package (libgtest-dev ships the source
  # in /usr/src/googletest).
  set(VORN_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's source")
  add_subdirectory("${VORN_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # Wine shows the build machine's files on drive Z:.
  set(VORN_TEST_FORMATS_FILE "Z:${VORN_FORMATS_FILE}")
  set(VORN_TEST_BRIDGE_FILE "Z:${VORN_BRIDGE_FILE}")
  add_subdirectory(tests/unit)
  add_subdirectory(tests/win32)
endif()
