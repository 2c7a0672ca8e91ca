# A build run once per source file by make pays the dynamic loader on every
# start: with the C++ runtime as shared libraries, relocating and binding
# them costs most of what assembling a small file does. The programs are
# therefore linked statically: wholly where the C library allows it (tarvek
# uses nothing of glibc that needs its shared modules: no user or host
# lookups, no locales, no iconv), else with the C++ runtime and libgcc
# alone built in. The sanitizers and libFuzzer need the shared runtime, and
# TARVEK_STATIC=OFF keeps the ordinary dynamic link.
include(CheckCXXSourceCompiles)

set(tarvek_static_mode "")
if(TARVEK_STATIC AND NOT TARVEK_SANITIZE AND NOT TARVEK_FUZZ)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("#include <filesystem>\n#include <string>\nint main(int argc, char** argv) { return std::filesystem::path(std::string(argv[0])).has_filename() ? 0 : argc; }"
                            TARVEK_FULLY_STATIC_LINKS)
  if(TARVEK_FULLY_STATIC_LINKS)
    set(tarvek_static_mode full)
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
    check_cxx_source_compiles("#include <string>\nint main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()) - 1; }"
                              TARVEK_STATIC_RUNTIME_LINKS)
    if(TARVEK_STATIC_RUNTIME_LINKS)
      set(tarvek_static_mode runtime)
    endif()
  endif()
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(tarvek_static_mode STREQUAL "")
    message(STATUS "static linking not available: tarvek is linked dynamically")
  else()
    # Each function and table in a section of its own, so that the link
    # keeps only what the program reaches: a smaller image, and the code a
    # run uses on fewer pages (a fifth fewer page faults on a small file).
    add_compile_options(-ffunction-sections -fdata-sections)
  endif()
endif()

# Links the executable `target` as statically as this build allows.
function(tarvek_link_statically target)
  if(tarvek_static_mode STREQUAL "full")
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
  elseif(tarvek_static_mode STREQUAL "runtime")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()
