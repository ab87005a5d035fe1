# Removes what the last `cmake --install` of this build put in place, as its
# install_manifest.txt lists it, then the program's own folders once empty.
# Run by `cmake --build <build> --target uninstall`; the shared folders (bin,
# share/man/man1 and the like) stay.
set(manifest ${CMAKE_BINARY_DIR}/install_manifest.txt)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "Nothing to uninstall: no ${manifest} (run cmake --install first).")
endif()
file(STRINGS ${manifest} installed)
foreach(file IN LISTS installed)
  if(EXISTS ${file} OR IS_SYMLINK ${file})
    message(STATUS "Removing ${file}")
    file(REMOVE ${file})
  endif()
  get_filename_component(folder ${file} DIRECTORY)
  get_filename_component(name ${folder} NAME)
  if(name STREQUAL "quorvane" AND IS_DIRECTORY ${folder})
    file(GLOB left ${folder}/*)
    if(NOT left)
      file(REMOVE_RECURSE ${folder})
    endif()
  endif()
endforeach()
