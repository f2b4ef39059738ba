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
#   [OWN_CODE <sources>...]              of SOURCES: compiled outside the
#                                        link-time optimization, so their
#                                        functions are never inlined into
#                                        another source's and keep their own
#                                        code under their own names in the map
#   [MAP <file.map>])                    the linker's map: each symbol's offset
#                                        from the image base (its RVA)
#
# The image is reproducible: no time stamp (/Brepro), no debug directory and
# no build-machine path. __FILE__ is relative to the repository root, and the
# build tree is mapped to "Build".
#
# The image is as small as the code allows, since a platform pays for its
# compressed size in flash: every function and datum in its own section, so
# that /opt:ref drops whatever nothing references; -Oz; switches as
# compares rather than tables of jump offsets; link-time
# optimization across the sources; 32-byte file alignment; and the MS-DOS
# header and stub cleared but for what a loader reads, as EDK II's images
# carry them (quarn-clear-dos-stub, Tools/DosStub). Sections stay
# 4 KiB-aligned in memory and the image is marked NX-compatible, as firmware
# that maps images with strict no-execute needs.

find_program(QUARN_CLANG NAMES clang-14 clang REQUIRED)
find_program(QUARN_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)

set(QUARN_EFI_CFLAGS
  --target=x86_64-unknown-windows
  -std=c11 -ffreestanding -fno-builtin -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -mno-red-zone -mno-stack-arg-probe -fshort-wchar
  -ffunction-sections -fdata-sections
  -Oz -fno-jump-tables -Wall -Wextra -Werror
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=Build/
  -Wno-unused-parameter
)

function(quarn_efi_image target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;SUBSYSTEM;ENTRY;FORCE_INCLUDE;MAP"
                        "SOURCES;INCLUDES;DEFINES;DEPENDS;OWN_CODE")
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
  set(own_code "")
  foreach(src IN LISTS ARG_OWN_CODE)
    get_filename_component(src "${src}" ABSOLUTE)
    list(APPEND own_code "${src}")
  endforeach()

  set(objects "")
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(src "${src}" ABSOLUTE)
    set(lto -flto)
    if(src IN_LIST own_code)
      set(lto "")
    endif()
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    string(REGEX REPLACE "[/.]" "_" stem "${rel}")
    set(obj "${objdir}/${stem}.obj")
    add_custom_command(
      OUTPUT "${obj}"
      COMMAND "${QUARN_CLANG}" ${flags} ${lto} -MD -MF "${obj}.d" -c "${src}" -o "${obj}"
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
  # lld-link always writes a DOS stub program; the image gets it cleared.
  get_filename_component(image_name "${ARG_OUTPUT}" NAME)
  set(linked "${objdir}/${image_name}")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${QUARN_LLD_LINK}" /nologo /nodefaultlib /machine:x64
            /subsystem:${ARG_SUBSYSTEM} /entry:${ARG_ENTRY}
            /Brepro /debug:none /opt:ref /opt:icf /nxcompat /filealign:0x20 ${map_flag}
            /out:${linked} ${objects}
    COMMAND quarn-clear-dos-stub --in ${linked} --out ${ARG_OUTPUT}
    DEPENDS ${objects} quarn-clear-dos-stub
    COMMENT "Linking ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()
