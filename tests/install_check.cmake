# Installs into a scratch prefix and checks what lands there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/tarvek share/man/man1/tarvek.1 share/doc/tarvek/language.md share/doc/tarvek/microchip.md share/doc/tarvek/editors.md share/doc/tarvek/examples/blink.asm share/doc/tarvek/examples/macros.inc share/tarvek/include/p16f628a.inc share/tarvek/include/p12c508.inc)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "${path} is not installed")
  endif()
endforeach()

# The installed program finds its register files with no setup.
file(WRITE ${PREFIX}/work/t.asm "        device pic16f628a\n        include \"p16f628a.inc\"\n        config FOSC=INTOSCIO, WDTE=OFF\n        org 0\n        bsf STATUS, RP0\n        clrf TRISB\n")
execute_process(COMMAND ${PREFIX}/bin/tarvek t.asm WORKING_DIRECTORY ${PREFIX}/work RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "the installed tarvek did not find p16f628a.inc: ${messages}")
endif()

# Where the language server is built: installed beside tarvek with its
# manual page, and it too finds the register files: a session that opens a
# source including one (and asks for its outline, which the messages
# precede) gets no message for it.
if(LSP)
  foreach(path bin/tarvek-lsp share/man/man1/tarvek-lsp.1)
    if(NOT EXISTS ${PREFIX}/${path})
      message(FATAL_ERROR "${path} is not installed")
    endif()
  endforeach()
  set(session "")
  set(source "        device pic16f628a\\n        include \\\"p16f628a.inc\\\"\\n        config FOSC=INTOSCIO, WDTE=OFF\\n        org 0\\n        clrf PORTB\\n")
  foreach(message
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":{}}}"
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":\"file://${PREFIX}/work/t.asm\",\"languageId\":\"tarvek\",\"version\":1,\"text\":\"${source}\"}}}"
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"textDocument/documentSymbol\",\"params\":{\"textDocument\":{\"uri\":\"file://${PREFIX}/work/t.asm\"}}}"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"shutdown\"}"
      "{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}")
    string(LENGTH "${message}" length)
    string(APPEND session "Content-Length: ${length}\r\n\r\n${message}")
  endforeach()
  file(WRITE ${PREFIX}/work/session.txt "${session}")
  execute_process(COMMAND ${PREFIX}/bin/tarvek-lsp INPUT_FILE ${PREFIX}/work/session.txt
                  RESULT_VARIABLE status OUTPUT_VARIABLE replies)
  if(NOT status EQUAL 0 OR NOT replies MATCHES "\"diagnostics\":\\[\\]")
    message(FATAL_ERROR "the installed tarvek-lsp did not find p16f628a.inc (status ${status}): ${replies}")
  endif()
endif()
