# Renders a manual page as man(1) does and checks it: groff and man say
# nothing about it, and every option the program's --help prints appears
# in the rendered text as a word of its own.
#
# Options in the source must be written with "\-": a bare "-" is a hyphen
# to groff, which newer groff renders as U+2010 on a UTF-8 terminal, and
# the option could no longer be copied or searched for.
#
# cmake -DPAGE=skewpave-cli.1 -DPROGRAM=path/to/skewpave-cli -P CheckManPage.cmake

find_program(MAN man)
if(NOT MAN)
  message(FATAL_ERROR "man is not installed (Debian: man-db)")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 ${MAN} --warnings -l ${PAGE}
  RESULT_VARIABLE Result OUTPUT_VARIABLE Text ERROR_VARIABLE Warnings)
if(NOT Result EQUAL 0 OR NOT Warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE}: status ${Result}\n${Warnings}")
endif()

file(STRINGS ${PAGE} Lines)
foreach(Line IN LISTS Lines)
  if(NOT Line MATCHES "^\\.\\\\\"" AND Line MATCHES "(^|[ ([|])-[-A-Za-z]")
    message(FATAL_ERROR "${PAGE}: an option written with a bare hyphen: ${Line}")
  endif()
endforeach()

execute_process(COMMAND ${PROGRAM} --help
  RESULT_VARIABLE Result OUTPUT_VARIABLE Help ERROR_VARIABLE Help)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help: status ${Result}\n${Help}")
endif()

# Options are the words that start with one or two hyphens and a letter,
# standing after a space or after the brackets and bars of a synopsis.
string(REGEX REPLACE "[][(|,]" " " Words " ${Help}")
string(REGEX MATCHALL "[ \t\n]--?[A-Za-z][-A-Za-z]*" Options "${Words}")
list(TRANSFORM Options STRIP)
list(REMOVE_DUPLICATES Options)
list(LENGTH Options Count)
if(Count LESS 3)
  message(FATAL_ERROR "${PROGRAM} --help names only ${Count} options (${Options}):\n${Help}")
endif()

set(Missing)
foreach(Option IN LISTS Options)
  if(NOT Text MATCHES "(^|[^-A-Za-z0-9])${Option}([^-A-Za-z0-9]|$)")
    list(APPEND Missing ${Option})
  endif()
endforeach()
if(Missing)
  message(FATAL_ERROR "${PAGE} does not mention ${Missing}, which ${PROGRAM} --help prints")
endif()
message(STATUS "${PAGE}: renders cleanly and names ${Options}")
