# velnoria_write_layer_graph(FILE): writes the build's own targets, their sources and their
# links to FILE, for scripts/check-layers. Call it at the end of the top-level CMakeLists.txt,
# once every target exists. One record a line, fields separated by tabs:
#   root    <source tree>
#   target  <name> <type>
#   source  <name> <absolute path>
#   link    <name> <entry of LINK_LIBRARIES>            what the target links itself
#   uses    <name> <entry of INTERFACE_LINK_LIBRARIES>  what its users link through it
#   beside  <name> <library>   the target's VELNORIA_BESIDE property: a small library that shares
#                              the folder of the library it serves (the folder rule allows it)
#   made    <name> <folder>    the folder whose CMakeLists.txt makes the target (its SOURCE_DIR)
#   peer    <name>             the target's VELNORIA_PEER property: it stands apart from the rest
#                              of the tree and links no library outside its own folder
#   neutral <name>             the target's VELNORIA_NEUTRAL property: a library of a rule both
#                              sides follow, linking none of the tree's, which a peer may link
# Entries are written as CMake holds them (generator expressions included); imported targets
# and plain library names are left to the script to ignore.

include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)

# An entry naming an alias of one of our targets stands for the aliased target.
function(_velnoria_layer_graph_entries target property kind out)
  get_target_property(entries ${target} ${property})
  set(lines "")
  if(entries)
    foreach(entry IN LISTS entries)
      if(TARGET "${entry}")
        get_target_property(aliased "${entry}" ALIASED_TARGET)
        if(aliased)
          set(entry "${aliased}")
        endif()
      endif()
      string(APPEND lines "${kind}\t${target}\t${entry}\n")
    endforeach()
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(velnoria_write_layer_graph file)
  _velnoria_all_targets("${CMAKE_SOURCE_DIR}" targets)
  set(text "root\t${CMAKE_SOURCE_DIR}\n")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "GLOBAL_TARGET")
      continue()
    endif()
    string(APPEND text "target\t${target}\t${type}\n")
    get_target_property(dir ${target} SOURCE_DIR)
    string(APPEND text "made\t${target}\t${dir}\n")
    get_target_property(sources ${target} SOURCES)
    if(sources)
      foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE)
        string(APPEND text "source\t${target}\t${source}\n")
      endforeach()
    endif()
    get_target_property(beside ${target} VELNORIA_BESIDE)
    if(beside)
      string(APPEND text "beside\t${target}\t${beside}\n")
    endif()
    get_target_property(peer ${target} VELNORIA_PEER)
    if(peer)
      string(APPEND text "peer\t${target}\n")
    endif()
    get_target_property(neutral ${target} VELNORIA_NEUTRAL)
    if(neutral)
      string(APPEND text "neutral\t${target}\n")
    endif()
    _velnoria_layer_graph_entries(${target} LINK_LIBRARIES link lines)
    string(APPEND text "${lines}")
    _velnoria_layer_graph_entries(${target} INTERFACE_LINK_LIBRARIES uses lines)
    string(APPEND text "${lines}")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()
