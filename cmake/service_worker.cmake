# Writes the site's service worker (cmake -P): the template with each file of
# the site and its SHA-256 (the folder itself, ./, is index.html), and a
# version made from them all and from the worker's own code: a worker that
# changed alone still gets a cache of its own.
#   -DSITE_DIR=folder -DTEMPLATE=file.in -DOUTPUT=sw.js -DFILES=name;name;...
file(SHA256 "${TEMPLATE}" template_hash)
set(fingerprint "worker ${template_hash}\n")
file(SHA256 "${SITE_DIR}/index.html" index_hash)
set(entries "\n  './': '${index_hash}',")
foreach(name IN LISTS FILES)
  file(SHA256 "${SITE_DIR}/${name}" hash)
  string(APPEND fingerprint "${name} ${hash}\n")
  string(APPEND entries "\n  '${name}': '${hash}',")
endforeach()
string(SHA256 SITE_VERSION "${fingerprint}")
string(SUBSTRING "${SITE_VERSION}" 0 16 SITE_VERSION)
set(SITE_FILES "${entries}\n")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
