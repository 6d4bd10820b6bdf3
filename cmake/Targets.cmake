# The targets of the build tree, for the modules that look at every target (the unity batches
# and precompiled headers, the layer graph).
include_guard(GLOBAL)

# Every target of the tree, from the folder `dir` down.
function(_velnoria_all_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _velnoria_all_targets("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
