# EDK II under every build: Debian's edk2 source package, fetched and cached
# by scripts/fetch-edk2.sh. Its `build` and BaseTools make the firmware
# images, their firmware file and volume, and the UEFI test applications;
# `build ... genc` makes the AutoGen.c and AutoGen.h of every host image.
# Included from the top level before anything that builds a module.

set(QUARN_EDK2_CACHE ${CMAKE_BINARY_DIR}/edk2 CACHE PATH
  "Folder that scripts/fetch-edk2.sh caches EDK II in")
# The release the images and the host images are built on.
set(QUARN_EDK2_RELEASE 2022.11)
set(QUARN_EDK2_TREE ${QUARN_EDK2_CACHE}/edk2-${QUARN_EDK2_RELEASE})
# clang with lld-link, PE/COFF from the compiler on: a tag of every release
# the package builds on (2022.11's gcc tag is GCC5, later ones' GCC); its
# images name each source by its bare file name (__FILE_NAME__), so that no
# source path of the build machine is in their code or data (a DEBUG image
# keeps one: its debug directory names the program database by its path in
# the workspace; a RELEASE image has none); and lld-link marks them
# NX-compatible, which 2022.11's GenFw cannot do for the ELF toolchains.
# Its sections are 32 bytes apart unless the .dsc asks for pages
# (QuarnRuxelPkg.dsc's [BuildOptions] does).
set(QUARN_EDK2_TOOLCHAIN CLANGPDB)
set(QUARN_EDK2_TARGET DEBUG)

# A plain `cmake -S . -B build` works too: the fetch is a no-op once the
# cache is ready, and a failure stops the configuration with its reason.
if(NOT EXISTS ${QUARN_EDK2_TREE}/.quarn-ready)
  message(STATUS "Fetching EDK II ${QUARN_EDK2_RELEASE} into ${QUARN_EDK2_CACHE}")
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-edk2.sh --cache ${QUARN_EDK2_CACHE}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "EDK II is needed for every build and could not be had:\n${output}")
  endif()
endif()

# Every file of the package that an EDK II build of it reads.
file(GLOB_RECURSE QUARN_EDK2_PACKAGE_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Include/*.h
  ${CMAKE_SOURCE_DIR}/Feature/*.c ${CMAKE_SOURCE_DIR}/Feature/*.h ${CMAKE_SOURCE_DIR}/Feature/*.inf
  ${CMAKE_SOURCE_DIR}/Library/*.c ${CMAKE_SOURCE_DIR}/Library/*.h ${CMAKE_SOURCE_DIR}/Library/*.inf)
list(APPEND QUARN_EDK2_PACKAGE_FILES ${CMAKE_SOURCE_DIR}/QuarnRuxelPkg.dec ${CMAKE_SOURCE_DIR}/QuarnRuxelPkg.dsc)

# quarn_edk2_build(<name> OUTPUTS <file>... [DSC <dsc> PACKAGES <folder>=<pkg>...]
#                  [TARGET DEBUG|RELEASE] [MASK <value>] [IMAGES <base name>...]
#                  [ARGS <build argument>...] [DEPENDS <file or target>...])
#
# A build step (not a test) that runs EDK II's `build` in the workspace
# ${CMAKE_BINARY_DIR}/Edk2/<name>, kept between runs so that EDK II rebuilds
# only what changed (Cmake/Edk2Build.cmake: QuarnRuxelPkg.dsc, or DSC with
# the folders of PACKAGES beside the package; MASK edits the block's
# property mask; TARGET is QUARN_EDK2_TARGET unless given). Each image of IMAGES lands in that workspace as
# <base name>.efi with its map <base name>.map. OUTPUTS are what the step
# makes; a failed build stops the build with EDK II's error lines. Sets
# QUARN_EDK2_WORK_<name> in the caller's scope.
function(quarn_edk2_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DSC;MASK;TARGET" "OUTPUTS;PACKAGES;IMAGES;ARGS;DEPENDS")
  if(NOT arg_OUTPUTS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quarn_edk2_build(${name}) needs OUTPUTS, and knows no '${arg_UNPARSED_ARGUMENTS}'")
  endif()
  set(work ${CMAKE_BINARY_DIR}/Edk2/${name})
  if(NOT arg_TARGET)
    set(arg_TARGET ${QUARN_EDK2_TARGET})
  endif()
  set(options -DTREE=${QUARN_EDK2_TREE} -DSOURCE=${CMAKE_SOURCE_DIR} -DWORK=${work}
    -DTOOLCHAIN=${QUARN_EDK2_TOOLCHAIN} -DTARGET=${arg_TARGET} -DFRESH=OFF)
  set(depends ${QUARN_EDK2_PACKAGE_FILES} ${CMAKE_SOURCE_DIR}/Cmake/Edk2Build.cmake ${arg_DEPENDS})
  if(arg_DSC)
    list(JOIN arg_PACKAGES "|" packages)
    list(APPEND options -DDSC=${arg_DSC} "-DPACKAGES=${packages}")
    foreach(entry IN LISTS arg_PACKAGES)
      string(REGEX REPLACE "=[^=]*$" "" folder "${entry}")
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
      list(APPEND depends ${files})
    endforeach()
  endif()
  if(arg_MASK)
    list(APPEND options -DMASK=${arg_MASK})
  endif()
  if(DEFINED arg_IMAGES)
    list(JOIN arg_IMAGES "|" images)
    list(APPEND options "-DIMAGES=${images}")
  endif()
  if(arg_ARGS)
    list(JOIN arg_ARGS " " extra)
    list(APPEND options "-DEXTRA=${extra}")
  endif()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  add_custom_command(
    OUTPUT ${arg_OUTPUTS}
    COMMAND ${CMAKE_COMMAND} ${options} -DJOBS=${jobs} -P ${CMAKE_SOURCE_DIR}/Cmake/Edk2Build.cmake
    # An output EDK II left as it was is still up to date.
    COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${arg_OUTPUTS}
    DEPENDS ${depends}
    COMMENT "EDK II build ${name} (${QUARN_EDK2_TOOLCHAIN} ${arg_TARGET})"
    VERBATIM)
  set(QUARN_EDK2_WORK_${name} ${work} PARENT_SCOPE)
endfunction()
