# A manual page stays in step with its program's --help texts: every command
# and option the program names is in the page, and every option the page
# names is one the program has.
#   cmake -DPROGRAM=... -DMAN_PAGE=... -P ManPagesTest.cmake
cmake_policy(VERSION 3.20)
get_filename_component(name ${PROGRAM} NAME_WE)

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help RESULT_VARIABLE code OUTPUT_VARIABLE text
                  ERROR_VARIABLE text)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${name} ${ARGN} --help: exit ${code}\n${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(help)
# bmptool lists its commands as "  NAME   what it does"; each has a --help.
string(REGEX MATCHALL "\n  [a-z]+  " command_lines "${help}")
set(commands)
foreach(line ${command_lines})
  string(STRIP "${line}" command)
  list(APPEND commands ${command})
  help_of(command_help ${command})
  string(APPEND help "\n${command_help}")
endforeach()

# Roff writes a dash as \- and fonts as \fB...\fR.
file(READ ${MAN_PAGE} page)
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")

set(problems "")
foreach(command ${commands})
  if(NOT page MATCHES "\n\\.BI? \"?${command} ")
    string(APPEND problems "command ${command} is not described in the page\n")
  endif()
endforeach()
# Options: a dash or two and a word, not the hyphen inside a word
# ("top-left") and not "--" alone; CMake lists split at ";", so none stay.
function(options_of text out)
  string(REPLACE ";" " " text "${text}")
  string(REGEX REPLACE "([A-Za-z0-9])-" "\\1 " text "${text}")
  string(REGEX MATCHALL "--?[a-z][a-z-]*" found "${text}")
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
options_of("${help}" help_options)
options_of("${page}" page_options)
foreach(option ${help_options})
  if(NOT option IN_LIST page_options)
    string(APPEND problems "option ${option} of --help is not in the page\n")
  endif()
endforeach()
# The page may name an option the usage texts leave out (bmptool's -h and
# --version), but only one the program takes.
foreach(option ${page_options})
  if(NOT option IN_LIST help_options)
    execute_process(COMMAND ${PROGRAM} ${option} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
    if(NOT code EQUAL 0)
      string(APPEND problems "option ${option} of the page is not one ${name} takes\n")
    endif()
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${MAN_PAGE} and ${name} --help differ:\n${problems}")
endif()
list(LENGTH help_options count)
message(STATUS "${name}: ${count} options and the commands ${commands} are in the page")
