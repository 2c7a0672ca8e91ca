# tarvek copied alone to a directory of its own, with no register files on
# disk anywhere near it, run from an unrelated directory: INCLUDE still finds
# the shipped register files (built into the program), and the object file
# is the one the build-tree program makes from the files on disk. The
# language server, copied the same way, finds them too.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin ${WORK}/elsewhere ${WORK}/reference)
file(COPY ${TARVEK} DESTINATION ${WORK}/bin)
get_filename_component(program ${TARVEK} NAME)
set(source "        device  pic16f628a\n        include \"p16f628a.inc\"\n        config  FOSC=INTOSCIO, WDTE=OFF\n        org     0\n        bsf     STATUS, RP0\n        clrf    TRISB\n        bcf     STATUS, RP0\n        movlw   GPR_BANK0_START\n        movwf   FSR\n        include \"P16F628A.INC\"\n        goto    $\n")
file(WRITE ${WORK}/elsewhere/t.asm "${source}")
file(WRITE ${WORK}/reference/t.asm "${source}")

execute_process(COMMAND ${WORK}/bin/${program} t.asm WORKING_DIRECTORY ${WORK}/elsewhere
                RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "the copied tarvek did not find p16f628a.inc (status ${status}): ${messages}")
endif()
execute_process(COMMAND ${TARVEK} t.asm WORKING_DIRECTORY ${WORK}/reference RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "the build's tarvek failed on the same source (status ${status}): ${messages}")
endif()
file(READ ${WORK}/elsewhere/t.hex copied)
file(READ ${WORK}/reference/t.hex reference)
if(NOT copied STREQUAL reference)
  message(FATAL_ERROR "the built-in p16f628a.inc gives another object file than the one on disk:\n${copied}\n${reference}")
endif()
# A name that is no register file is still looked for, and the message says where.
file(WRITE ${WORK}/elsewhere/missing.asm "        include \"p16f999.inc\"\n")
execute_process(COMMAND ${WORK}/bin/${program} missing.asm WORKING_DIRECTORY ${WORK}/elsewhere
                RESULT_VARIABLE status ERROR_VARIABLE messages)
if(status EQUAL 0 OR NOT messages MATCHES "Can't open include file 'p16f999.inc' \\(looked in the current directory and tarvek's register files\\)")
  message(FATAL_ERROR "unexpected result for a missing INCLUDE (status ${status}): ${messages}")
endif()

# The built-in file checks its device like the one on disk, and messages
# from inside it name it "<built-in>/NAME".
file(WRITE ${WORK}/elsewhere/other.asm "        device  pic16f628a\n        include \"p16f877a.inc\"\n")
execute_process(COMMAND ${WORK}/bin/${program} other.asm WORKING_DIRECTORY ${WORK}/elsewhere
                RESULT_VARIABLE status ERROR_VARIABLE messages)
if(status EQUAL 0 OR NOT messages MATCHES "File '<built-in>/p16f877a.inc' at line [0-9]+:\n[^\n]*\nError: p16f877a.inc is for PIC16F877A, but the device is PIC16F628A\n")
  message(FATAL_ERROR "unexpected result for another device's register file (status ${status}): ${messages}")
endif()

if(LSP_PROGRAM)
  file(COPY ${LSP_PROGRAM} DESTINATION ${WORK}/bin)
  get_filename_component(lsp ${LSP_PROGRAM} NAME)
  set(session "")
  string(REPLACE "\n" "\\n" text "${source}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(uri "file://${WORK}/elsewhere/t.asm")
  foreach(message
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":{}}}"
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":\"${uri}\",\"languageId\":\"tarvek\",\"version\":1,\"text\":\"${text}\"}}}"
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"textDocument/hover\",\"params\":{\"textDocument\":{\"uri\":\"${uri}\"},\"position\":{\"line\":1,\"character\":20}}}"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"shutdown\"}"
      "{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}")
    string(LENGTH "${message}" length)
    string(APPEND session "Content-Length: ${length}\r\n\r\n${message}")
  endforeach()
  file(WRITE ${WORK}/session.txt "${session}")
  execute_process(COMMAND ${WORK}/bin/${lsp} INPUT_FILE ${WORK}/session.txt WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE replies)
  if(NOT status EQUAL 0 OR NOT replies MATCHES "\"diagnostics\":\\[\\]"
     OR NOT replies MATCHES "p16f628a.inc`, the register file built into tarvek")
    message(FATAL_ERROR "the copied tarvek-lsp did not find p16f628a.inc (status ${status}): ${replies}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
