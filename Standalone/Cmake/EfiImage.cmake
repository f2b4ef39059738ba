# Firmware images (PE32+ for x86-64) with Debian's clang and lld-link.
#
# quarn_efi_image(<target>
#   OUTPUT <file.efi>                    image written into the build tree
#   SUBSYSTEM efi_boot_service_driver | efi_application
#   ENTRY <symbol>
#   SOURCES <c files>...                 absolute or relative to the caller
#   [INCLUDES <dirs>...]
#   [FORCE_INCLUDE <header>]             e.g. the module's generated AutoGen.h
#   [DEFINES <NAME=VALUE>...]
#   [DEPENDS <targets or files>...]
#   [MAP <file.map>])                    the linker's map: each symbol's offset
#                                        from the image base (its RVA)
#
# The image is reproducible: no time stamp (/Brepro), no debug directory and
# no build-machine path. __FILE__ is relative to the repository root, and the
# build tree is mapped to "Build".

find_program(QUARN_CLANG NAMES clang-14 clang REQUIRED)
find_program(QUARN_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)

set(QUARN_EFI_CFLAGS
  --target=x86_64-unknown-windows
  -std=c11 -ffreestanding -fno-builtin -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -mno-red-zone -mno-stack-arg-probe -fshort-wchar
  -Os -Wall -Wextra -Werror
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=Build/
  -Wno-unused-parameter
)

function(quarn_efi_image target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;SUBSYSTEM;ENTRY;FORCE_INCLUDE;MAP"
                        "SOURCES;INCLUDES;DEFINES;DEPENDS")
  foreach(req OUTPUT SUBSYSTEM ENTRY SOURCES)
    if(NOT ARG_${req})
      message(FATAL_ERROR "quarn_efi_image(${target}): ${req} is required")
    endif()
  endforeach()

  set(flags ${QUARN_EFI_CFLAGS})
  foreach(dir IN LISTS ARG_INCLUDES)
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(def IN LISTS ARG_DEFINES)
    list(APPEND flags "-D${def}")
  endforeach()
  set(forced "")
  if(ARG_FORCE_INCLUDE)
    list(APPEND flags -include "${ARG_FORCE_INCLUDE}")
    set(forced "${ARG_FORCE_INCLUDE}")
  endif()

  set(objdir "${CMAKE_CURRENT_BINARY_DIR}/${target}.obj")
  file(MAKE_DIRECTORY "${objdir}")
  set(objects "")
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(src "${src}" ABSOLUTE)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    string(REGEX REPLACE "[/.]" "_" stem "${rel}")
    set(obj "${objdir}/${stem}.obj")
    add_custom_command(
      OUTPUT "${obj}"
      COMMAND "${QUARN_CLANG}" ${flags} -MD -MF "${obj}.d" -c "${src}" -o "${obj}"
      DEPENDS "${src}" ${forced} ${ARG_DEPENDS}
      DEPFILE "${obj}.d"
      COMMENT "Compiling ${rel} for ${target}"
      VERBATIM)
    list(APPEND objects "${obj}")
  endforeach()

  set(outputs "${ARG_OUTPUT}")
  set(map_flag "")
  if(ARG_MAP)
    list(APPEND outputs "${ARG_MAP}")
    set(map_flag "/map:${ARG_MAP}")
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${QUARN_LLD_LINK}" /nologo /nodefaultlib /machine:x64
            /subsystem:${ARG_SUBSYSTEM} /entry:${ARG_ENTRY}
            /Brepro /debug:none /opt:ref /opt:icf ${map_flag}
            /out:${ARG_OUTPUT} ${objects}
    DEPENDS ${objects}
    COMMENT "Linking ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()
