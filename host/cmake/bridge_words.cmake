# The words of the page-host bridge, read from bridge.json at the top of the repository: the one
# table of command names, event names and record keys, which the page reads as well. After
# include(), VORN_BRIDGE_COMMANDS, VORN_BRIDGE_EVENTS and VORN_BRIDGE_KEYS hold the C++ constant
# definitions of each group (one line per word, `inline constexpr std::string_view NAME = "...";`)
# for bridge_words.h.in.

set(VORN_BRIDGE_FILE "${CMAKE_CURRENT_LIST_DIR}/../../bridge.json")
cmake_path(NORMAL_PATH VORN_BRIDGE_FILE)
# Editing the table re-runs the configure step, which writes the header again.
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                             "${VORN_BRIDGE_FILE}")
file(READ "${VORN_BRIDGE_FILE}" _vorn_bridge_json)

# Sets <out> to the constants of group <group>: each word's key "openInDefaultApp" becomes
# OPEN_IN_DEFAULT_APP, and its value, the word on the wire, the constant's text.
function(_vorn_bridge_group out group)
  string(JSON count ERROR_VARIABLE error LENGTH "${_vorn_bridge_json}" ${group})
  if(error OR count EQUAL 0)
    message(FATAL_ERROR "${VORN_BRIDGE_FILE} holds no \"${group}\" words: ${error}")
  endif()
  math(EXPR last "${count} - 1")
  set(lines "")
  foreach(index RANGE ${last})
    string(JSON key MEMBER "${_vorn_bridge_json}" ${group} ${index})
    string(JSON word GET "${_vorn_bridge_json}" ${group} ${key})
    # Plain words need no escaping in C++ or JavaScript.
    if(NOT key MATCHES "^[a-z][a-zA-Z0-9]*$" OR NOT word MATCHES "^[a-zA-Z0-9_-]+$")
      message(FATAL_ERROR "${VORN_BRIDGE_FILE}: ${group} \"${key}\": \"${word}\" is not a plain "
                          "camel-case key with a word of letters, digits, '_' and '-'")
    endif()
    string(REGEX REPLACE "([A-Z])" "_\\1" name "${key}")
    string(TOUPPER "${name}" name)
    string(APPEND lines "inline constexpr std::string_view ${name} = \"${word}\";\n")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

_vorn_bridge_group(VORN_BRIDGE_COMMANDS commands)
_vorn_bridge_group(VORN_BRIDGE_EVENTS events)
_vorn_bridge_group(VORN_BRIDGE_KEYS keys)
