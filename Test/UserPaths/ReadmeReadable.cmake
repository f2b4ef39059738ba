# README.md is read in one sitting: at most 12,288 bytes, with the details in
# the documents beside the code, each of which it names must exist. Every
# `<path>.md` and `scripts/<name>.sh` it names is checked.
#
#   cmake -DROOT=<repository> -P ReadmeReadable.cmake
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ReadmeReadable.cmake needs -DROOT=...")
endif()
set(limit 12288)
file(SIZE "${ROOT}/README.md" size)
if(size GREATER limit)
  message(FATAL_ERROR "README.md is ${size} bytes, over ${limit}: move details into a document beside the code")
endif()
file(READ "${ROOT}/README.md" readme)
string(REGEX MATCHALL "`[A-Za-z0-9_./-]+\\.md`|`scripts/[A-Za-z0-9_-]+\\.sh`" named "${readme}")
list(REMOVE_DUPLICATES named)
set(missing)
foreach(path IN LISTS named)
  string(REPLACE "`" "" path "${path}")
  if(NOT EXISTS "${ROOT}/${path}")
    list(APPEND missing "${path}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "README.md names files that do not exist: ${missing}")
endif()
list(LENGTH named count)
message("README.md: ${size} of ${limit} bytes; the ${count} documents and scripts it names exist")
