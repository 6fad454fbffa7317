# pelorin_product_files(<out> <folder>…): the identification records ("*.json") below the product
# folders the udev rule is made from. A folder that does not exist is a warning: the rule then
# lacks every product it would have named, and users of those devices cannot open them.
function(pelorin_product_files out)
  set(all "")
  foreach(dir IN LISTS ARGN)
    if(IS_DIRECTORY "${dir}")
      if(CMAKE_SCRIPT_MODE_FILE)
        file(GLOB_RECURSE found LIST_DIRECTORIES false "${dir}/*")
      else()
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.json")
      endif()
      list(APPEND all ${found})
    else()
      message(WARNING "udev rule: the product folder \"${dir}\" does not exist: the rule covers "
        "only the ids the program itself names (PELORIN_PRODUCT_DIRS)")
    endif()
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
