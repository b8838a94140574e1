# Stages the page into OUT, run as cmake -P with SOURCE (this folder), XTERM (the
# @xterm/xterm package), FONT (the page's font), GZIP and BROTLI.
#
# Each static file gets a name that carries its content's hash (play.1a2b3c4d5e6f.css),
# so a browser may keep it for good; the references to it in the files staged after it
# are rewritten to that name, which is why a file comes after the ones it names. Each is
# also written gzipped and in brotli, once here, beside itself (NAME.gz, NAME.br), where
# that is smaller. static-files.txt lists "name hashed-name" a line for the server; the
# templates keep their names, since the server fills them in on each request.
cmake_minimum_required(VERSION 3.20)

foreach(input SOURCE XTERM FONT OUT GZIP BROTLI)
  if(NOT ${input})
    message(FATAL_ERROR "stage.cmake needs -D${input}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(manifest "")
set(renames "")
set(hashed_names "")

# Every reference to a staged file, in a template, a style sheet or a script, ends in its
# name and a quote.
function(rewritten text out)
  foreach(rename ${renames})
    string(REPLACE "=" ";" pair "${rename}")
    list(GET pair 0 name)
    list(GET pair 1 hashed)
    foreach(before "/" "\"" "'")
      foreach(after "\"" "'")
        string(REPLACE "${before}${name}${after}" "${before}${hashed}${after}" text "${text}")
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(compressed file)
  file(SIZE ${file} size)
  execute_process(COMMAND ${GZIP} -9 -n -c ${file} OUTPUT_FILE ${file}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
  execute_process(COMMAND ${BROTLI} -q 11 -f -o ${file}.br ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "brotli ${file} failed")
  endif()
  foreach(encoded ${file}.gz ${file}.br)
    file(SIZE ${encoded} encoded_size)
    if(NOT encoded_size LESS size)
      file(REMOVE ${encoded})
    endif()
  endforeach()
endfunction()

# Stages `from` as a static file called `name`, its references rewritten (TEXT) or as
# it is (BINARY).
function(stage kind from name)
  string(FIND "${name}" "." dot)
  string(SUBSTRING "${name}" 0 ${dot} stem)
  string(SUBSTRING "${name}" ${dot} -1 extension)
  set(staged ${OUT}/${name}.staging)
  if(kind STREQUAL "TEXT")
    file(READ ${from} text)
    # A source map's comment sends DevTools after a file that is not served.
    string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*\n?$" "\n" text "${text}")
    rewritten("${text}" text)
    file(WRITE ${staged} "${text}")
  else()
    file(COPY_FILE ${from} ${staged})
  endif()
  file(SHA256 ${staged} hash)
  string(SUBSTRING ${hash} 0 12 hash)
  set(hashed "${stem}.${hash}${extension}")
  file(RENAME ${staged} ${OUT}/${hashed})
  if(NOT extension STREQUAL ".woff2")
    compressed(${OUT}/${hashed})
  endif()
  set(renames ${renames} "${name}=${hashed}" PARENT_SCOPE)
  set(manifest "${manifest}${name} ${hashed}\n" PARENT_SCOPE)
  set(hashed_names ${hashed_names} ${hashed} PARENT_SCOPE)
endfunction()

stage(BINARY ${FONT} DejaVuSansMono.woff2)
stage(TEXT ${XTERM}/css/xterm.css xterm.css)
stage(TEXT ${XTERM}/lib/xterm.mjs xterm.mjs)
stage(TEXT ${SOURCE}/play.css play.css)
stage(TEXT ${SOURCE}/play.js play.js)
stage(TEXT ${SOURCE}/code.css code.css)
stage(TEXT ${SOURCE}/teacher.css teacher.css)
stage(TEXT ${SOURCE}/card.css card.css)
stage(TEXT ${SOURCE}/code.js code.js)
stage(TEXT ${SOURCE}/live.css live.css)
stage(TEXT ${SOURCE}/teacher_live.js teacher_live.js)

foreach(template code.html play.html teacher.html now.html watch.html)
  file(READ ${SOURCE}/${template} text)
  rewritten("${text}" text)
  # A name left as it was would be a file the server does not have.
  string(REGEX MATCHALL "static/[A-Za-z0-9._-]+" named "${text}")
  foreach(reference ${named})
    string(SUBSTRING "${reference}" 7 -1 name)
    if(NOT name IN_LIST hashed_names)
      message(FATAL_ERROR "${template} names static/${name}, which is not staged")
    endif()
  endforeach()
  file(WRITE ${OUT}/${template} "${text}")
endforeach()

file(WRITE ${OUT}/static-files.txt "${manifest}")
