# Installs the build tree into an empty staging folder, as a package build
# would (DESTDIR, prefix /usr), and checks what lands there: both programs,
# working; the desktop entry, the metainfo file and an icon of the right
# size for each size, all of which AppStream accepts as one installed tree.
#
# cmake -DBUILD_DIR=... -DSTAGE=... -DAPP_ID=... -DICON_SIZES=16;32 -DVERSION=... -P CheckInstall.cmake

file(REMOVE_RECURSE ${STAGE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
  RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${Output}")
endif()
set(Root ${STAGE}/usr)

set(Expected
  bin/skewpave
  bin/skewpave-cli
  share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml)
foreach(Size IN LISTS ICON_SIZES)
  list(APPEND Expected share/icons/hicolor/${Size}x${Size}/apps/${APP_ID}.png)
endforeach()
foreach(File IN LISTS Expected)
  if(NOT EXISTS ${Root}/${File})
    message(FATAL_ERROR "not installed: ${File}")
  endif()
endforeach()

# A PNG file keeps its width and height, big-endian, in bytes 16 to 23.
foreach(Size IN LISTS ICON_SIZES)
  set(Icon ${Root}/share/icons/hicolor/${Size}x${Size}/apps/${APP_ID}.png)
  file(READ ${Icon} Signature LIMIT 8 HEX)
  file(READ ${Icon} Header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${Header} 0 8 WidthHex)
  string(SUBSTRING ${Header} 8 8 HeightHex)
  math(EXPR Width "0x${WidthHex}")
  math(EXPR Height "0x${HeightHex}")
  if(NOT Signature STREQUAL "89504e470d0a1a0a" OR NOT Width EQUAL Size OR NOT Height EQUAL Size)
    message(FATAL_ERROR "${Icon}: not a ${Size} x ${Size} PNG (${Signature}, ${Width} x ${Height})")
  endif()
endforeach()

# The installed programs run from where they were put.
execute_process(COMMAND ${Root}/bin/skewpave-cli --version
  RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
if(NOT Result EQUAL 0 OR NOT Output STREQUAL "Skewpave ${VERSION}\n")
  message(FATAL_ERROR "installed skewpave-cli --version: ${Result}\n${Output}")
endif()
execute_process(COMMAND ${Root}/bin/skewpave --version
  RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
if(NOT Result EQUAL 0 OR NOT Output MATCHES "${VERSION}")
  message(FATAL_ERROR "installed skewpave --version: ${Result}\n${Output}")
endif()

# The metainfo file, its launchable desktop entry and the icon, as found
# together in the installed tree.
execute_process(COMMAND appstreamcli validate-tree --no-net ${Root}
  RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree:\n${Output}")
endif()
message(STATUS "installed tree checked: ${Root}")
