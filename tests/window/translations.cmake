cmake_minimum_required(VERSION 3.16)
# Every text of the two shipped languages is translated: lupdate, run over
# the sources into a copy of the translators' file, finds no text without a
# Chinese translation (unfinished: new, or changed since it was translated)
# and none the sources no longer have (vanished). Either means
# scripts/update-translations.sh and a translator's pass are due.
# -DLUPDATE=... -DSOURCE_DIR=... -DTS_FILE=... -DWORK_DIR=...
file(MAKE_DIRECTORY ${WORK_DIR})
set(check ${WORK_DIR}/check.ts)
configure_file(${TS_FILE} ${check} COPYONLY)
execute_process(
  COMMAND ${LUPDATE} -silent -locations none -source-language en -target-language zh_CN window protocol app -ts ${check}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${status}): ${errors}")
endif()

file(READ ${check} rest)
set(count 0)
set(faults "")
while(TRUE)
  string(FIND "${rest}" "<message" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "</message>" end)
  string(SUBSTRING "${rest}" 0 ${end} message)
  string(SUBSTRING "${rest}" ${end} -1 rest)
  math(EXPR count "${count} + 1")
  if(message MATCHES "type=\"(unfinished|vanished|obsolete)\"")
    set(kind ${CMAKE_MATCH_1})
    string(REGEX MATCH "<source>([^<]*)</source>" source "${message}")
    string(APPEND faults "\n  ${kind}: ${CMAKE_MATCH_1}")
  endif()
endwhile()
if(count EQUAL 0)
  message(FATAL_ERROR "no texts found in ${check}")
endif()
if(faults)
  message(FATAL_ERROR "${TS_FILE} is not complete:${faults}\n"
                      "Run scripts/update-translations.sh and translate what it marks unfinished.")
endif()
message(STATUS "${count} texts, every one translated")
