# Shows that scripts/check-ci-plugins.sh fails where EDK II's DscCompleteCheck
# and DependencyCheck would: a copy of the package's metadata (its ci.yaml,
# .dsc, .gitignore and every INF outside .git and the build trees) passes as
# it stands, and each case changes one thing in a copy of it, which must
# fail the check with the plugin's finding, or pass where the plugins leave
# the INF out.
#
#   cmake -DCHECK=<scripts/check-ci-plugins.sh> -DSOURCE=<repository>
#         -DWORK=<folder> -P CiPluginsCheck.cmake

cmake_policy(VERSION 3.25)
foreach(var CHECK SOURCE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CiPluginsCheck.cmake: -D${var}=... is required")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

# The package's metadata: the top files, and the INFs of every top folder
# but .git and the build trees (build/ and build-*/, as .gitignore has them).
file(GLOB metadata RELATIVE ${SOURCE} ${SOURCE}/*.ci.yaml ${SOURCE}/*.dsc ${SOURCE}/.gitignore)
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(top IN LISTS tops)
  if(IS_DIRECTORY ${SOURCE}/${top} AND NOT top MATCHES "^(\\.git|build|build-.*)$")
    file(GLOB_RECURSE infs RELATIVE ${SOURCE} ${SOURCE}/${top}/*.inf)
    list(APPEND metadata ${infs})
  endif()
endforeach()

# A module INF of type TYPE (and, for a library, the class with its phases).
function(inf_text var type library_class)
  set(text "[Defines]\n  INF_VERSION = 0x00010017\n  BASE_NAME = Extra\n  MODULE_TYPE = ${type}\n")
  if(library_class)
    string(APPEND text "  LIBRARY_CLASS = ${library_class}\n")
  endif()
  string(APPEND text "\n[Packages]\n  MdePkg/MdePkg.dec\n")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
inf_text(base_library BASE ExtraLib)
inf_text(host_application HOST_APPLICATION "")
inf_text(host_library BASE "ExtraLib|HOST_APPLICATION")
set(level_hob_pei QuarnRuxelPkg/Test/OvmfPlatform/LevelHobPei/QuarnLevelHobPei.inf)

# Each case: <case>_edit, FILE|FROM|TO (FROM must be in FILE; "\n" is a line
# break), or <case>_add, FILE|TEXT; the exit status the check must give
# (default 1) and what it must print. A case that passes must also have
# counted the INFs it should: <case>_added more than the package has (the
# as-is case's count), the INF the plugins leave out among them.
set(cases as-is unlisted-inf library-in-the-block-only pei-module-not-ignored pei-dependency-not-accepted
  dependency-of-another-type host-application host-library build-tree ignore-pattern stale-ignore no-dsc-path)
set(as-is_expect 0)
set(as-is_says "DscCompleteCheck and DependencyCheck find nothing")
set(unlisted-inf_add "Library/ExtraLib/ExtraLib.inf|${base_library}")
set(unlisted-inf_says "DscCompleteCheck: QuarnRuxelPkg/Library/ExtraLib/ExtraLib.inf not in QuarnRuxelPkg/QuarnRuxelPkg.dsc")
# Named only by the driver's <LibraryClasses>: the plugin's parser takes no
# module from a component's block.
set(library-in-the-block-only_edit "QuarnRuxelPkg.dsc|\n  QuarnRuxelPkg/Library/DebugLib/DebugLib.inf\n|\n")
set(library-in-the-block-only_says
  "DscCompleteCheck: QuarnRuxelPkg/Library/DebugLib/DebugLib.inf not in QuarnRuxelPkg/QuarnRuxelPkg.dsc")
set(pei-module-not-ignored_edit "QuarnRuxelPkg.ci.yaml|\"${level_hob_pei}\",|")
set(pei-module-not-ignored_says "DscCompleteCheck: ${level_hob_pei} not in QuarnRuxelPkg/QuarnRuxelPkg.dsc")
set(pei-dependency-not-accepted_edit "QuarnRuxelPkg.ci.yaml|\"AcceptableDependencies-PEIM\"|\"AcceptableDependencies-PEI_CORE\"")
set(pei-dependency-not-accepted_says "DependencyCheck: ${level_hob_pei} depends on pkg "
  "QuarnRuxelTestPkg/QuarnRuxelTestPkg.dec but pkg is not listed in AcceptableDependencies")
# A package accepted for one module type is not for another.
set(dependency-of-another-type_edit
  "Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf|[Packages]\n|[Packages]\n  QuarnRuxelTestPkg/QuarnRuxelTestPkg.dec\n")
set(dependency-of-another-type_says "DependencyCheck: QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf "
  "depends on pkg QuarnRuxelTestPkg/QuarnRuxelTestPkg.dec but pkg is not listed in AcceptableDependencies")
set(host-application_add "Test/HostApp/HostApp.inf|${host_application}")
set(host-application_expect 0)
set(host-application_added 1)
set(host-library_add "Test/HostLib/HostLib.inf|${host_library}")
set(host-library_expect 0)
set(host-library_added 1)
set(build-tree_add "build/Stray/Stray.inf|${base_library}")
set(build-tree_expect 0)
set(build-tree_added 0)
set(ignore-pattern_add "Extra/Deep/Extra.inf|${base_library}")
set(ignore-pattern_edit "QuarnRuxelPkg.ci.yaml|\"IgnoreInf\": [\n|\"IgnoreInf\": [\n            \"QuarnRuxelPkg/Extra/**\",\n")
set(ignore-pattern_expect 0)
set(ignore-pattern_added 1)
set(stale-ignore_edit "QuarnRuxelPkg.ci.yaml|\"IgnoreInf\": [\n|\"IgnoreInf\": [\n            \"QuarnRuxelPkg/Test/Gone/Gone.inf\",\n")
set(stale-ignore_says "DscCompleteCheck.IgnoreInf: 'QuarnRuxelPkg/Test/Gone/Gone.inf' names no INF of QuarnRuxelPkg")
set(no-dsc-path_edit "QuarnRuxelPkg.ci.yaml|\"DscPath\": \"QuarnRuxelPkg.dsc\",\n        # Modules|# Modules")
set(no-dsc-path_says "QuarnRuxelPkg.ci.yaml: DscCompleteCheck has no DscPath: the plugin would skip the package")

# TEXT before its first '|' and after it, as strings: the texts hold
# brackets, which a CMake list would group.
function(split_at_bar before after text)
  string(FIND "${text}" "|" bar)
  string(SUBSTRING "${text}" 0 ${bar} head)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${text}" ${bar} -1 tail)
  set(${before} "${head}" PARENT_SCOPE)
  set(${after} "${tail}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case IN LISTS cases)
  set(copy ${WORK}/${case})
  foreach(file IN LISTS metadata)
    configure_file(${SOURCE}/${file} ${copy}/${file} COPYONLY)
  endforeach()
  if(DEFINED ${case}_add)
    split_at_bar(file text "${${case}_add}")
    file(WRITE ${copy}/${file} "${text}")
  endif()
  if(DEFINED ${case}_edit)
    string(REPLACE "\\n" "\n" edit "${${case}_edit}")
    split_at_bar(file edit "${edit}")
    split_at_bar(from to "${edit}")
    file(READ ${copy}/${file} text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${case}: ${file} has no '${from}' to replace")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE ${copy}/${file} "${text}")
  endif()
  set(expected 1)
  if(DEFINED ${case}_expect)
    set(expected ${${case}_expect})
  endif()
  string(JOIN "" says ${${case}_says})
  if(DEFINED ${case}_added)
    math(EXPR count "${package_infs} + ${${case}_added}")
    set(says "find nothing in the ${count} INFs of QuarnRuxelPkg")
  endif()
  execute_process(COMMAND bash ${CHECK} --package ${copy} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${says}" found)
  if(NOT rc EQUAL expected OR found EQUAL -1)
    string(APPEND failures "${case}: exit ${rc} (not ${expected}) or no '${says}' in:\n${out}${err}\n")
  else()
    message(STATUS "${case}: exit ${rc}, as it should: ${says}")
  endif()
  if(case STREQUAL "as-is")
    if(NOT out MATCHES "find nothing in the ([0-9]+) INFs")
      message(FATAL_ERROR "as-is: the check gives no count of INFs:\n${out}${err}")
    endif()
    set(package_infs ${CMAKE_MATCH_1})
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
