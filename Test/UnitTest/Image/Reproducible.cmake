# Builds the firmware image in two fresh trees at different paths and checks
# that both match the image of the main build byte for byte, and that no
# path of the source tree or of any build tree ends up inside it.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DREFERENCE=.../QuarnRuxelInterface.efi -P Reproducible.cmake
foreach(v SOURCE_DIR WORK_DIR REFERENCE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "Reproducible.cmake: -D${v}=... is required")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
set(images "")
foreach(tree first second-tree-with-a-longer-path)
  set(dir "${WORK_DIR}/${tree}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${dir}" -DQUARN_SANITIZE=OFF
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "configure of ${dir} failed:\n${err}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build "${dir}" --target QuarnRuxelInterfaceImage --parallel 8
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "build of ${dir} failed:\n${err}")
  endif()
  list(APPEND images "${dir}/QuarnRuxelInterface.efi")
endforeach()

file(SHA256 "${REFERENCE}" reference_hash)
foreach(image IN LISTS images)
  file(SHA256 "${image}" hash)
  if(NOT hash STREQUAL reference_hash)
    message(FATAL_ERROR "${image} differs from ${REFERENCE}: the image is not reproducible")
  endif()
endforeach()

file(READ "${REFERENCE}" content HEX)
get_filename_component(reference_dir "${REFERENCE}" DIRECTORY)
foreach(path "${SOURCE_DIR}" "${WORK_DIR}" "${reference_dir}")
  string(HEX "${path}" path_hex)
  string(FIND "${content}" "${path_hex}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${REFERENCE} contains the build-machine path ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "QuarnRuxelInterface.efi is reproducible (${reference_hash})")
