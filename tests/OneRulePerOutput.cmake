# Fails when a file of the build is made by rules of two targets.
# The Makefile generator gives every target that needs a custom command's
# output a rule of its own for it; a parallel make may then run two of
# them at once, one reading the file while the other rewrites it (a
# catalogue embedded half-written). Ninja refuses such a build itself.
#   cmake -DBUILD_DIR=<Makefile build tree> -P OneRulePerOutput.cmake
if(NOT IS_DIRECTORY "${BUILD_DIR}")
  message(FATAL_ERROR "no build tree at '${BUILD_DIR}'")
endif()
# The targets the last configure made; a tree reconfigured keeps the
# rule files of targets that are gone.
set(RuleFiles)
if(EXISTS "${BUILD_DIR}/CMakeFiles/TargetDirectories.txt")
  file(STRINGS "${BUILD_DIR}/CMakeFiles/TargetDirectories.txt" TargetDirs)
  foreach(TargetDir IN LISTS TargetDirs)
    if(EXISTS "${TargetDir}/build.make")
      list(APPEND RuleFiles "${TargetDir}/build.make")
    endif()
  endforeach()
endif()
if(NOT RuleFiles)
  message(FATAL_ERROR "${BUILD_DIR} holds no target's build.make: not a Makefile build tree")
endif()

set(Outputs)
foreach(RuleFile IN LISTS RuleFiles)
  string(REGEX REPLACE "^.*/CMakeFiles/([^/]+)\\.dir/build\\.make$" "\\1" Target "${RuleFile}")
  file(READ "${RuleFile}" Text)
  # One list element a line: what would split or join elements goes.
  string(REGEX REPLACE "[][;]" "_" Text "${Text}")
  string(REPLACE "\n" ";" Lines "${Text}")
  set(Heads)
  set(Made)
  foreach(Line IN LISTS Lines)
    if(Line MATCHES "^\t")
      # The rule's command: each of its heads is made here.
      list(APPEND Made ${Heads})
      set(Heads)
    elseif(Line MATCHES "^([^ \t#:=][^ \t:=]*):( |$)")
      set(Head "${CMAKE_MATCH_1}")
      # A target's own files (objects, stamps) and names cannot be shared.
      if(NOT Head MATCHES "(^|/)CMakeFiles/" AND NOT Head STREQUAL Target AND NOT Head MATCHES "^[.%]")
        list(APPEND Heads "${Head}")
      endif()
    elseif(Line STREQUAL "")
      set(Heads)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES Made)
  foreach(Output IN LISTS Made)
    string(MAKE_C_IDENTIFIER "${Output}" Key)
    if(DEFINED MadeBy_${Key})
      list(APPEND Shared "${Output} (by ${MadeBy_${Key}} and ${Target})")
    else()
      set(MadeBy_${Key} "${Target}")
    endif()
    list(APPEND Outputs "${Output}")
  endforeach()
endforeach()

list(LENGTH Outputs Count)
if(Count EQUAL 0)
  message(FATAL_ERROR "${BUILD_DIR}: no generated file found; the rules were not read")
endif()
if(Shared)
  list(JOIN Shared "\n  " Lines)
  message(FATAL_ERROR "Files made by the rules of more than one target:\n  ${Lines}")
endif()
message(STATUS "${Count} generated files, each made by one target's rule")
