# The supported model formats, read from formats.json at the top of the repository: the one table
# of extensions and MIME types. Everything that lists the formats (the host's extension table, the
# desktop entry, the AppStream metadata, the MIME package, a thumbnailer entry) is generated from
# the lists this file sets, so a format is added in one place.
#
# After include(), these lists hold one item per format, in table order:
#   VORN_MODEL_EXTENSIONS   lower-case extensions without the dot: stl;obj;...
#   VORN_MODEL_MIME_TYPES   their MIME types: model/stl;model/obj;...
#   VORN_MODEL_FORMAT_NAMES their names as users write them: STL;OBJ;...
#   VORN_MODEL_FORMAT_ITEMS the host's records of the formats, C++ initialisers:
#                           {"stl", 20, true, {0, 0, 0}};{"3mf", 120, true, {200, ...}};...
# and, once each, in table order (several extensions may share a type or a name):
#   VORN_MODEL_TYPES        the MIME types the desktop entry opens
#   VORN_MODEL_NAMES        the formats' names
#   VORN_THUMBNAIL_TYPES    the MIME types of the formats whose "thumbnail" is true: those the
#                           thumbnailer draws
# and VORN_FORMATS_FILE names the table. vorn_write_mime_package(<file>) writes the shared-mime-info
# package for the types the freedesktop.org database lacks or loses.

set(VORN_FORMATS_FILE "${CMAKE_CURRENT_LIST_DIR}/../../formats.json")
cmake_path(NORMAL_PATH VORN_FORMATS_FILE)
# Editing the table re-runs the configure step, which writes every generated file again.
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                             "${VORN_FORMATS_FILE}")
file(READ "${VORN_FORMATS_FILE}" _vorn_formats_json)

# The value of <key> of format <index>, or a configure error naming the table and the format.
function(_vorn_format_field out index key)
  string(JSON value ERROR_VARIABLE error GET "${_vorn_formats_json}" formats ${index} ${key})
  if(error)
    message(FATAL_ERROR "${VORN_FORMATS_FILE}: format ${index} has no usable \"${key}\": ${error}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

string(JSON _vorn_format_count ERROR_VARIABLE _vorn_error LENGTH "${_vorn_formats_json}" formats)
if(_vorn_error OR _vorn_format_count EQUAL 0)
  message(FATAL_ERROR "${VORN_FORMATS_FILE} holds no \"formats\" list: ${_vorn_error}")
endif()
math(EXPR _vorn_last_format "${_vorn_format_count} - 1")

set(VORN_MODEL_EXTENSIONS "")
set(VORN_MODEL_MIME_TYPES "")
set(VORN_MODEL_FORMAT_NAMES "")
set(VORN_MODEL_FORMAT_ITEMS "")
set(VORN_THUMBNAIL_TYPES "")
foreach(index RANGE ${_vorn_last_format})
  _vorn_format_field(extension ${index} extension)
  _vorn_format_field(mime_type ${index} mimeType)
  _vorn_format_field(name ${index} name)
  _vorn_format_field(memory_factor ${index} memoryFactor)
  set(unzip "0, 0, 0")
  string(JSON unzip_limit ERROR_VARIABLE no_unzip GET "${_vorn_formats_json}" formats ${index} unzip)
  if(NOT no_unzip)
    _vorn_format_field(ratio ${index} "unzip;ratio")
    _vorn_format_field(floor ${index} "unzip;floorBytes")
    _vorn_format_field(cap ${index} "unzip;capBytes")
    set(unzip "${ratio}, ${floor}ull, ${cap}ull")
  endif()
  _vorn_format_field(thumbnail ${index} thumbnail)
  # A build whose thumbnailer has no CAD reader declines the CAD formats.
  string(JSON cad ERROR_VARIABLE not_cad GET "${_vorn_formats_json}" formats ${index} cad)
  if(thumbnail AND NOT not_cad AND cad AND DEFINED VORN_THUMB_CAD AND NOT VORN_THUMB_CAD)
    set(thumbnail false)
  endif()
  if(thumbnail)
    set(thumbnail true)
    list(APPEND VORN_THUMBNAIL_TYPES "${mime_type}")
  else()
    set(thumbnail false)
  endif()
  list(APPEND VORN_MODEL_FORMAT_ITEMS
       "{\"${extension}\", ${memory_factor}, ${thumbnail}, {${unzip}}}")
  # The host matches "." + extension against the lower-cased path, so the table must be lower case.
  if(NOT extension MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "${VORN_FORMATS_FILE}: extension \"${extension}\" is not lower-case "
                        "letters and digits")
  endif()
  list(APPEND VORN_MODEL_EXTENSIONS "${extension}")
  list(APPEND VORN_MODEL_MIME_TYPES "${mime_type}")
  list(APPEND VORN_MODEL_FORMAT_NAMES "${name}")
endforeach()
set(VORN_MODEL_TYPES ${VORN_MODEL_MIME_TYPES})
list(REMOVE_DUPLICATES VORN_MODEL_TYPES)
set(VORN_MODEL_NAMES ${VORN_MODEL_FORMAT_NAMES})
list(REMOVE_DUPLICATES VORN_MODEL_NAMES)
list(REMOVE_DUPLICATES VORN_THUMBNAIL_TYPES)

# Writes the shared-mime-info package: one mime-type element for every format whose table entry
# has a "mimePackage", with globs for the extension in both letter cases.
function(vorn_write_mime_package output)
  set(body "")
  foreach(index RANGE ${_vorn_last_format})
    string(JSON package ERROR_VARIABLE missing GET "${_vorn_formats_json}" formats ${index}
           mimePackage)
    if(missing)
      continue()
    endif()
    _vorn_format_field(extension ${index} extension)
    _vorn_format_field(mime_type ${index} mimeType)
    _vorn_format_field(why ${index} "mimePackage;why")
    string(APPEND body "  <!-- ${why} -->\n  <mime-type type=\"${mime_type}\">\n")
    foreach(field IN ITEMS comment acronym expandedAcronym)
      string(JSON text ERROR_VARIABLE absent GET "${package}" ${field})
      if(NOT absent)
        string(REGEX REPLACE "([A-Z])" "-\\1" element "${field}")
        string(TOLOWER "${element}" element)
        string(APPEND body "    <${element}>${text}</${element}>\n")
      endif()
    endforeach()
    string(JSON magic_count ERROR_VARIABLE absent LENGTH "${package}" magic)
    if(NOT absent AND magic_count GREATER 0)
      string(JSON priority ERROR_VARIABLE absent GET "${package}" magicPriority)
      if(absent)
        set(priority 50)
      endif()
      string(APPEND body "    <magic priority=\"${priority}\">\n")
      math(EXPR last_magic "${magic_count} - 1")
      foreach(magic_index RANGE ${last_magic})
        string(JSON value GET "${package}" magic ${magic_index})
        string(APPEND body "      <match type=\"string\" value=\"${value}\" offset=\"0\"/>\n")
      endforeach()
      string(APPEND body "    </magic>\n")
    endif()
    string(JSON weight ERROR_VARIABLE absent GET "${package}" globWeight)
    if(absent)
      set(weight_attribute "")
    else()
      set(weight_attribute " weight=\"${weight}\"")
    endif()
    # The extensions of the formats of the same type without a package of their own (.stp beside
    # .step) are globs of this type too.
    set(extensions "${extension}")
    foreach(other RANGE ${_vorn_last_format})
      _vorn_format_field(other_type ${other} mimeType)
      string(JSON other_package ERROR_VARIABLE no_package GET "${_vorn_formats_json}" formats
             ${other} mimePackage)
      if(NOT other EQUAL index AND other_type STREQUAL mime_type AND no_package)
        _vorn_format_field(other_extension ${other} extension)
        list(APPEND extensions "${other_extension}")
      endif()
    endforeach()
    foreach(each_extension IN LISTS extensions)
      string(TOUPPER "${each_extension}" upper_extension)
      foreach(pattern IN ITEMS "*.${each_extension}" "*.${upper_extension}")
        string(APPEND body "    <glob pattern=\"${pattern}\"${weight_attribute}/>\n")
      endforeach()
    endforeach()
    string(APPEND body "  </mime-type>\n")
  endforeach()
  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!-- MIME types for VORN 3D Viewer's formats that the freedesktop.org database lacks or loses.
     Generated from formats.json. -->
<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">
@body@</mime-info>
")
endfunction()
