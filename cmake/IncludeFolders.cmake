# SPDX-License-Identifier: Apache-2.0
# A folder of the tree made reachable as "<folder>/X.h" and nothing beside
# it: the include root is a folder of the build tree that holds one symbolic
# link, <folder>, to the source folder. Each library publishes only its own
# folder this way, so a target that includes from a folder it does not link
# fails to compile. The same folder always gets the same root, so a header
# has one path whichever target reaches it. The link is made at configure
# time on the build machine; the mingw cross-builds compile there too.
#
#   veska_include_root(<folder> <out>)    the root for <folder>, into <out>
#   veska_include_folder(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
function(veska_include_root folder out)
  string(REPLACE "/" "_" id ${folder})
  set(root ${CMAKE_BINARY_DIR}/include-folders/${id})
  if(NOT EXISTS ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(veska_include_folder target scope)
  foreach(folder ${ARGN})
    veska_include_root(${folder} root)
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
