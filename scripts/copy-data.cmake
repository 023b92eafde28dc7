# Copies the shipped data files into the program folder and lists them in
# shipped-files.txt, from which a separate home folder is seeded.
# Usage: cmake -DSRC=<data dir> -DDST=<bin dir> -P copy-data.cmake
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
list(SORT files)
set(manifest "")
foreach(f ${files})
  get_filename_component(dir ${DST}/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${SRC}/${f} ${DST}/${f} ONLY_IF_DIFFERENT)
  string(APPEND manifest "${f}\n")
endforeach()
file(WRITE ${DST}/shipped-files.txt.new "${manifest}")
file(COPY_FILE ${DST}/shipped-files.txt.new ${DST}/shipped-files.txt ONLY_IF_DIFFERENT)
file(REMOVE ${DST}/shipped-files.txt.new)
