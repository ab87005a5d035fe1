# The web site: build-web/site/ holds the page and everything it loads, so
# that any static web server serves the program from that folder alone; the
# target web_zip packs it, reproducibly, with its SHA-256 beside it.

# The program as a module the page starts once a run: reads and the pause
# wait on the page through Asyncify; no file system. It also runs in Node,
# where the tests give it their input.
set_target_properties(quorvane PROPERTIES SUFFIX .js)
target_link_options(quorvane PRIVATE
  -sASYNCIFY -sMODULARIZE -sEXPORT_NAME=createQuorvane -sENVIRONMENT=web,node
  -sFILESYSTEM=0 -sEXPORTED_RUNTIME_METHODS=ENV)

set(site_dir ${CMAKE_BINARY_DIR}/site)
# Each file of the site: its source, then its name in the site.
set(site_files
  ${CMAKE_SOURCE_DIR}/resources/web/index.html index.html
  ${CMAKE_SOURCE_DIR}/resources/web/page.js page.js
  ${CMAKE_SOURCE_DIR}/resources/web/page.css page.css
  ${CMAKE_SOURCE_DIR}/resources/quorvane.ico favicon.ico
  ${CMAKE_SOURCE_DIR}/resources/web/manifest.webmanifest manifest.webmanifest
  ${CMAKE_SOURCE_DIR}/resources/web/icon-192.png icon-192.png
  ${CMAKE_SOURCE_DIR}/resources/web/icon-512.png icon-512.png
  $<TARGET_FILE:quorvane> quorvane.js
  $<TARGET_FILE_DIR:quorvane>/quorvane.wasm quorvane.wasm
  ${CMAKE_SOURCE_DIR}/LICENSE LICENSE.txt
  ${CMAKE_SOURCE_DIR}/resources/web/THIRD-PARTY-NOTICES.txt THIRD-PARTY-NOTICES.txt)
# The page goes in with the program's opening, written by the program in
# Node (the toolchain's emulator), and its content policy's hash of its
# inline script.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(opening ${CMAKE_SOURCE_DIR}/cmake/opening.js)
set(content_policy ${CMAKE_SOURCE_DIR}/cmake/content_policy.py)
set(page_with_opening ${CMAKE_BINARY_DIR}/index-with-opening.html)
set(copy_commands)
set(site_outputs)
set(site_names)
set(sources)
while(site_files)
  list(POP_FRONT site_files source name)
  if(name STREQUAL "index.html")
    list(APPEND copy_commands
      COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${opening} ${source} ${page_with_opening} $<TARGET_FILE:quorvane>
      COMMAND ${Python3_EXECUTABLE} ${content_policy} ${page_with_opening} ${site_dir}/${name})
  else()
    list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E copy ${source} ${site_dir}/${name})
  endif()
  list(APPEND site_outputs ${site_dir}/${name})
  list(APPEND site_names ${name})
  # The program comes from its own rule.
  if(NOT source MATCHES "^\\$<")
    list(APPEND sources ${source})
  endif()
endwhile()
# The service worker keeps every other file for use offline, each checked
# against its SHA-256, under a version made from them all.
set(worker_template ${CMAKE_SOURCE_DIR}/resources/web/service-worker.js.in)
add_custom_command(OUTPUT ${site_outputs} ${site_dir}/sw.js
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${site_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site_dir}
  ${copy_commands}
  COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${site_dir} -DTEMPLATE=${worker_template}
          -DOUTPUT=${site_dir}/sw.js "-DFILES=${site_names}"
          -P ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
  DEPENDS quorvane ${sources} ${worker_template} ${CMAKE_SOURCE_DIR}/cmake/service_worker.cmake
          ${opening} ${content_policy}
  VERBATIM)
list(APPEND site_outputs ${site_dir}/sw.js)
add_custom_target(web_site ALL DEPENDS ${site_outputs})

add_custom_target(web_zip
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUORVANE_RELEASE_DATE}
          ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/make_zip.py
          ${CMAKE_BINARY_DIR}/quorvane-${PROJECT_VERSION}-web.zip ${site_outputs}
  VERBATIM)
add_dependencies(web_zip web_site)
