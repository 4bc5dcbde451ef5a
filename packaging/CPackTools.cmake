# Read by cpack before it packages. Without `file` CPack finds no program to
# look at and without dpkg-shlibdeps no libraries: either way it would write a
# package that installs without the libraries the programs need.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(missing)
  foreach(tool file dpkg-shlibdeps dpkg)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "Packaging needs ${missing} (Debian packages file and dpkg-dev): "
                        "scripts/install-deps.sh package installs them.")
  endif()
endif()
