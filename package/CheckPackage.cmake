# Builds the Debian package from the build tree, unpacks it into a scratch
# root (dpkg -x, as dpkg would install it but without touching the system)
# and checks it: its name, version and architecture; dependencies that
# dpkg-shlibdeps found; that lintian finds no error in it; and exactly the files that a staged
# `cmake --install` lists in install_manifest.txt, no more and no fewer.
#
# cmake -DBUILD_DIR=... -DSCRATCH=... -DVERSION=... -DCPACK=... -P CheckPackage.cmake

cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
  if(NOT Result EQUAL 0)
    string(JOIN " " Command ${ARGN})
    message(FATAL_ERROR "${Command}: status ${Result}\n${Output}")
  endif()
  set(Output "${Output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(Stage ${SCRATCH}/stage)
set(Root ${SCRATCH}/root)

# What the build tree installs, as its manifest lists it.
run(${CMAKE_COMMAND} -E env DESTDIR=${Stage} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr)
# The manifest lists the files by where they are installed, without DESTDIR.
file(STRINGS ${BUILD_DIR}/install_manifest.txt Expected)
foreach(File IN LISTS Expected)
  if(NOT File MATCHES "^/usr/" OR NOT EXISTS ${Stage}${File})
    message(FATAL_ERROR "install_manifest.txt lists ${File}, which is not in ${Stage}/usr")
  endif()
endforeach()
list(SORT Expected)
foreach(File bin/skewpave bin/skewpave-cli lib/skewpave/skewpave-decoder share/man/man1/skewpave.1.gz
             share/man/man1/skewpave-cli.1.gz share/doc/skewpave/copyright share/doc/skewpave/changelog.gz
             share/bash-completion/completions/skewpave-cli)
  if(NOT "/usr/${File}" IN_LIST Expected)
    message(FATAL_ERROR "the install manifest lacks /usr/${File}:\n${Expected}")
  endif()
endforeach()

# The package, named as Debian names it.
run(dpkg --print-architecture)
string(STRIP "${Output}" Arch)
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH})
set(Deb ${SCRATCH}/skewpave_${VERSION}_${Arch}.deb)
if(NOT EXISTS ${Deb})
  file(GLOB Made ${SCRATCH}/*.deb)
  message(FATAL_ERROR "no ${Deb}; cpack made: ${Made}\n${Output}")
endif()

run(dpkg-deb --field ${Deb} Package Version Architecture)
if(NOT Output STREQUAL "Package: skewpave\nVersion: ${VERSION}\nArchitecture: ${Arch}\n")
  message(FATAL_ERROR "${Deb}: control fields:\n${Output}")
endif()
# dpkg-shlibdeps names a package for every library the programs link
# against, with the version their symbols need.
run(dpkg-deb --field ${Deb} Depends)
foreach(Library libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libseccomp2)
  if(NOT Output MATCHES "(^|, )${Library} \\(>= [^)]+\\)")
    message(FATAL_ERROR "${Deb}: Depends lacks ${Library}: ${Output}")
  endif()
endforeach()

# Unpacked, the package holds the manifest's files and nothing else.
run(dpkg -x ${Deb} ${Root})
file(GLOB_RECURSE Unpacked LIST_DIRECTORIES false RELATIVE ${Root} ${Root}/*)
list(TRANSFORM Unpacked PREPEND /)
list(SORT Unpacked)
if(NOT Unpacked STREQUAL Expected)
  set(Extra ${Unpacked})
  list(REMOVE_ITEM Extra ${Expected})
  set(Lacking ${Expected})
  list(REMOVE_ITEM Lacking ${Unpacked})
  message(FATAL_ERROR "${Deb} differs from the install manifest:\nnot installed by cmake: ${Extra}\nmissing from the package: ${Lacking}")
endif()

# The programs as the package installs them: stripped, and still working.
run(${Root}/usr/bin/skewpave-cli --version)
if(NOT Output STREQUAL "Skewpave ${VERSION}\n")
  message(FATAL_ERROR "packaged skewpave-cli --version: ${Output}")
endif()
# A PNG through the packaged decoder process, which the CLI finds beside
# itself: the package's own icon.
file(GLOB_RECURSE Icons ${Root}/usr/share/icons/*.png)
list(GET Icons 0 Icon)
run(${Root}/usr/bin/skewpave-cli list ${Icon})
if(NOT Output MATCHES "^id\tangle\twidth\theight")
  message(FATAL_ERROR "packaged skewpave-cli list ${Icon}: ${Output}")
endif()

# Debian's own checker finds no error in the package.
find_program(Lintian lintian)
if(Lintian)
  execute_process(COMMAND ${Lintian} --fail-on error ${Deb} RESULT_VARIABLE Result OUTPUT_VARIABLE Output
                  ERROR_VARIABLE Output)
  if(NOT Result EQUAL 0)
    message(FATAL_ERROR "lintian ${Deb}:\n${Output}")
  endif()
  message(STATUS "lintian: ${Output}")
else()
  message(WARNING "no lintian here: the package was not checked by it")
endif()
message(STATUS "${Deb}: ${Unpacked}")
