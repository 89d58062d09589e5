# Makes the manual page lorq.1 from the command's own help texts with help2man: the summary from
# `lorq --help`, the version from `lorq --version`, and a section for each command from
# `lorq help COMMAND`, kept as it is printed.
#
#   cmake -DLORQ=<the lorq program> -DHELP2MAN=<help2man> -DOUTPUT=<lorq.1> -DWORK=<folder> -P man_page.cmake
cmake_minimum_required(VERSION 3.24)

set(include "${WORK}/lorq.h2m")
file(WRITE "${include}" "[NAME]\nlorq \\- convert pictures to and from the handset formats OTB and WBMP\n")
foreach(command info convert show)
  execute_process(COMMAND "${LORQ}" help ${command} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lorq help ${command} failed (${rc})")
  endif()
  string(TOUPPER "${command}" title)
  # Backslashes and lines that start with a dot or a quote would be read as roff.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "\n." "\n\\&." text "${text}")
  string(REPLACE "\n'" "\n\\&'" text "${text}")
  file(APPEND "${include}" "\n[LORQ ${title}]\n.nf\n${text}.fi\n")
endforeach()
execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 --include=${include}
                        --output=${OUTPUT} "${LORQ}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc}): ${err}")
endif()
