# Desktop integration and the Debian package: what `cmake --install` puts where, and how CPack
# turns that installation into vorn-3d-viewer_<version>_<arch>.deb.

set(VORN_APP_ID "com.vorn.3dviewer")
set(VORN_PACKAGE_MAINTAINER "vorn <packages@vornsolutions.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

# Everything the package carries is one component, so that install rules of build tools or tests
# never end up in it.
set(VORN_INSTALL_COMPONENT viewer)

if(TARGET vorn-3d-viewer)
  install(TARGETS vorn-3d-viewer RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
          COMPONENT ${VORN_INSTALL_COMPONENT})
  # The CAD reader beside the program, where it finds it under its prefix (cad_library.h).
  list(TRANSFORM VORN_CAD_LIBRARY_FILES PREPEND "${VORN_CAD_LIBRARY_DIR}/"
       OUTPUT_VARIABLE cad_library_files)
  install(FILES ${cad_library_files} DESTINATION "${CMAKE_INSTALL_DATADIR}/vorn-3d-viewer/occt"
          COMPONENT ${VORN_INSTALL_COMPONENT})
endif()

# The desktop entry, the AppStream metadata and the MIME package name the formats of the format
# table and the project's version; they are generated from those at configure time.
set(generated_packaging_dir "${PROJECT_BINARY_DIR}/packaging")
list(JOIN VORN_MODEL_TYPES ";" VORN_DESKTOP_MIME_TYPES)
string(APPEND VORN_DESKTOP_MIME_TYPES ";")
list(JOIN VORN_MODEL_NAMES ";" VORN_DESKTOP_FORMAT_NAMES)
string(APPEND VORN_DESKTOP_FORMAT_NAMES ";")
list(JOIN VORN_THUMBNAIL_TYPES ";" VORN_THUMBNAILER_MIME_TYPES)
string(APPEND VORN_THUMBNAILER_MIME_TYPES ";")
set(VORN_METAINFO_MEDIA_TYPES "")
foreach(mime_type IN LISTS VORN_MODEL_TYPES)
  string(APPEND VORN_METAINFO_MEDIA_TYPES "    <mediatype>${mime_type}</mediatype>\n")
endforeach()
configure_file("${packaging_dir}/${VORN_APP_ID}.desktop.in"
               "${generated_packaging_dir}/${VORN_APP_ID}.desktop" @ONLY)
configure_file("${packaging_dir}/${VORN_APP_ID}.metainfo.xml.in"
               "${generated_packaging_dir}/${VORN_APP_ID}.metainfo.xml" @ONLY)
vorn_write_mime_package("${generated_packaging_dir}/${VORN_APP_ID}.mime.xml")

if(TARGET vorn-3d-thumbnailer)
  install(TARGETS vorn-3d-thumbnailer RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
          COMPONENT ${VORN_INSTALL_COMPONENT})
  # The file manager's thumbnailer entry claims the types of the formats it draws; it declines
  # the others, whose files keep their icon.
  set(VORN_THUMBNAILER vorn-3d-thumbnailer)
  configure_file("${packaging_dir}/${VORN_APP_ID}.thumbnailer.in"
                 "${generated_packaging_dir}/${VORN_APP_ID}.thumbnailer" @ONLY)
  install(FILES "${generated_packaging_dir}/${VORN_APP_ID}.thumbnailer"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/thumbnailers" COMPONENT ${VORN_INSTALL_COMPONENT})
endif()

install(FILES "${generated_packaging_dir}/${VORN_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT ${VORN_INSTALL_COMPONENT})
install(FILES "${generated_packaging_dir}/${VORN_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT ${VORN_INSTALL_COMPONENT})
install(FILES "${generated_packaging_dir}/${VORN_APP_ID}.mime.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME "${VORN_APP_ID}.xml"
        COMPONENT ${VORN_INSTALL_COMPONENT})

# host/icons/hicolor/<n>x<n>.png becomes the theme icon of that size.
file(GLOB theme_icons CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/icons/hicolor/*x*.png")
foreach(icon IN LISTS theme_icons)
  get_filename_component(size "${icon}" NAME_WE)
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "${VORN_APP_ID}.png" COMPONENT ${VORN_INSTALL_COMPONENT})
endforeach()

# The Debian package. The desktop database, the MIME database and the icon cache are refreshed by
# the file triggers of desktop-file-utils, shared-mime-info and hicolor-icon-theme, so the package
# needs no maintainer scripts of its own.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vorn-3d-viewer")
set(CPACK_PACKAGE_VENDOR "vorn")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# "STL, OBJ, ... and GLB", from the format table.
set(format_names ${VORN_MODEL_NAMES})
list(POP_BACK format_names last_format_name)
list(JOIN format_names ", " format_names)
set(CPACK_PACKAGE_DESCRIPTION
    "VORN 3D Viewer shows local ${format_names} and ${last_format_name} model files in an\n\
interactive view with their vertex count, face count and bounding-box size. Its thumbnailer draws\n\
them in the file manager, without a display.")
set(CPACK_PACKAGE_CONTACT "${VORN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${VORN_INSTALL_COMPONENT})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME "vorn-3d-viewer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brightfold.com/kelvane-library")
# dpkg-shlibdeps derives the runtime libraries (libgtk-4-1, libwebkitgtk-6.0-4, libbrotli1, ...)
# from the executable itself, so the list cannot drift from what the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, shared-mime-info, desktop-file-utils")
include(CPack)
