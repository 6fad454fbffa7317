# cmake -DSOURCE=<pages> -DTARGET=<program folder>/pages -DVERSION=<x.y.z> -P CopyPages.cmake
# A fresh copy each time, so a file removed from the tree is gone from the program folder too.
file(REMOVE_RECURSE "${TARGET}")
file(MAKE_DIRECTORY "${TARGET}")
file(COPY "${SOURCE}/common" "${SOURCE}/language" DESTINATION "${TARGET}")
file(GLOB_RECURSE files RELATIVE "${SOURCE}/common" "${SOURCE}/common/*")
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 "${SOURCE}/common/${file}" sum)
  string(APPEND sums "${file} ${sum}\n")
endforeach()
string(SHA256 digest "${sums}")
file(WRITE "${TARGET}/common/version.json"
  "{\n    \"version\": \"${VERSION}\",\n    \"digest\": \"${digest}\"\n}\n")
